// The summary of one host, for a sysop who watches many: its name, how many
// nodes are in each display class, the nodes that need the sysop (paging,
// waiting for a drop, probably hung) with their callers and since when, and
// whether the file can be read. Kept from each pass's changes alone, so a pass
// that changes nothing costs next to nothing however many nodes there are, and
// made into its JSON text only when it changed, at most once a second (a
// busy host's passes come as fast as its nodes write): /api/summary, the
// summary stream and MQTT all send that one text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "feed/follow.h"
#include "usernet/display_class.h"

// A summary that did not change is made again with the time of the latest
// pass once it is this old, so that a follower can tell an exporter that
// still reads from one that stopped.
inline constexpr std::int64_t kSummaryRefreshSeconds = 60;

// Each list of nodes names at most this many, the lowest numbers first (the
// counts per class give them all): a summary stays a few kilobytes however
// many nodes there are.
inline constexpr std::size_t kSummaryListMost = 100;

class HostSummaryTracker {
  public:
    explicit HostSummaryTracker(std::string host) : host_(std::move(host)) {}

    // After a pass read at passEpoch (Unix time): true when the summary is
    // new (its first pass, a change, or a refresh), and Json() then gives it.
    // A change in the second of the last text is owed to the next pass in a
    // later second.
    bool AfterPass(const FollowState& state, const FollowPass& pass, std::int64_t passEpoch);

    // A change not yet in the text: the exporter then asks for a pass at its
    // next interval, so that the summary follows even a file gone quiet.
    bool Owed() const { return owed_; }

    // The summary's JSON text and a line break; null before the first pass.
    std::shared_ptr<const std::string> Json() const { return json_; }

  private:
    // A node that needs the sysop, in the class it needs them for since when.
    struct Needing {
        DisplayClass displayClass = DisplayClass::NotCurrent;
        std::int64_t since = 0;
    };
    // Takes node k's class as the pass left it; true when the summary shows
    // the node (before or after), or its class's count moved.
    bool Take(const FollowState& state, unsigned k);
    void Forget(unsigned k);
    std::string Text(const FollowState& state, std::int64_t passEpoch) const;

    std::string host_;
    std::vector<DisplayClass> classes_;  // node k's at index k - 1; NotCurrent until read
    std::array<unsigned, kDisplayClassCount> counts_{};
    std::map<unsigned, Needing> needing_;  // by node number
    bool readable_ = false;
    std::string problem_;
    std::int64_t madeAt_ = 0;  // the pass the text was made at
    bool owed_ = false;
    std::shared_ptr<const std::string> json_;
};

// Whether a node in this class is one the sysop is needed for.
bool NeedsTheSysop(DisplayClass displayClass);
