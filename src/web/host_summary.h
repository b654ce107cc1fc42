// The summary of one host, for a sysop who watches many: its name, how many
// nodes are in each display class, the nodes that need the sysop (paging,
// waiting for a drop, probably hung) with their callers and since when, and
// whether the file can be read. Kept from each pass's changes alone, so a pass
// that changes nothing costs next to nothing however many nodes there are, and
// made into its JSON text only when what it shows changed: /api/summary, the
// summary stream and MQTT all send that one text. A change of what needs the
// sysop, or of the file's state, goes out with the pass that found it; counts
// alone (a caller came or went, a node went down) at most once a second. A
// busy host's passes come as fast as its nodes write, so the sysop's changes
// too are held to a budget (kSummaryBurst at once, then one every
// kSummarySpacing), which a host whose pages come and go on every pass meets
// and an ordinary one never does.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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

// A change of counts alone waits until the last summary is this old.
inline constexpr std::chrono::milliseconds kSummaryCountsGap{1000};
// Summaries that may go out at once, one after another, and how far apart
// they go once those are spent: at most two a second over time.
inline constexpr unsigned kSummaryBurst = 4;
inline constexpr std::chrono::milliseconds kSummarySpacing{500};

class HostSummaryTracker {
  public:
    using Clock = std::chrono::steady_clock;

    explicit HostSummaryTracker(std::string host) : host_(std::move(host)) {}

    // After a pass read at passEpoch (Unix time) and at (the steady clock,
    // which the sending pace goes by): true when the summary is new (its
    // first pass, a change that may go now, or a refresh), and Json() then
    // gives it. A change that may not go yet is owed.
    bool AfterPass(const FollowState& state, const FollowPass& pass, std::int64_t passEpoch,
                   Clock::time_point at);

    // When the change owed may go: the exporter makes a pass then, so that
    // the summary follows even a file gone quiet. Empty when none is owed.
    std::optional<Clock::time_point> OwedAt() const;

    // The summary's JSON text and a line break; null before the first pass.
    std::shared_ptr<const std::string> Json() const { return json_; }

  private:
    // A node that needs the sysop, in the class it needs them for since when,
    // with what its entry shows of it.
    struct Needing {
        DisplayClass displayClass = DisplayClass::NotCurrent;
        std::int64_t since = 0;
        unsigned char status = 0;
        std::string name, city;
    };
    // What a pass changed of what the summary shows.
    enum class Change { None, Counts, Sysop };
    // Takes node k's class and entry as the pass left them.
    Change Take(const FollowState& state, unsigned k);
    Change Forget(unsigned k);
    // When the budget lets the next summary go.
    Clock::time_point BudgetAt() const;
    std::string Text(const FollowState& state, std::int64_t passEpoch) const;

    std::string host_;
    std::vector<DisplayClass> classes_;  // node k's at index k - 1; NotCurrent until read
    std::array<unsigned, kDisplayClassCount> counts_{};
    std::map<unsigned, Needing> needing_;  // by node number
    bool readable_ = false;
    std::string problem_;
    std::int64_t madeAt_ = 0;   // the pass the text was made at (Unix time)
    Clock::time_point sentAt_;  // and on the steady clock
    // The budget, as the time it would be spent up to: each summary adds
    // kSummarySpacing from no earlier than its own time, and one may go
    // while that stays within the burst ahead.
    Clock::time_point spentTo_;
    bool sysopOwed_ = false;
    bool countsOwed_ = false;
    std::shared_ptr<const std::string> json_;
};

// Whether a node in this class is one the sysop is needed for.
bool NeedsTheSysop(DisplayClass displayClass);
