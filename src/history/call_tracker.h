// Who was on: turns the node states the feed sees, pass by pass, into calls,
// pages and down times as they begin and end. Pure: no clock and no file, so a
// scripted day can drive it with times of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usernet/node_record.h"

enum class PageOutcome {
    Answered,  // the node went to SysOp Chat
    GivenUp,   // the caller left or the page stopped
};

enum class DownKind { Offline, Event, Recycle };

// The stored words for the two enumerations.
const char* PageOutcomeName(PageOutcome outcome);
const char* DownKindName(DownKind kind);
std::optional<PageOutcome> PageOutcomeFromName(std::string_view name);
std::optional<DownKind> DownKindFromName(std::string_view name);

// The down time a status code stands for, if any.
std::optional<DownKind> DownKindOf(unsigned char status);
// Whether a record shows a caller on the node: a code of a caller's activity,
// or a name on a node that is neither free nor down.
bool ShowsCaller(const NodeRecord& record);

struct HistoryEvent {
    enum class Kind {
        CallBegan,
        CallChanged,
        CallEnded,
        PageBegan,
        PageEnded,
        DownBegan,
        DownEnded
    };
    Kind kind;
    unsigned node = 0;
    std::int64_t at = 0;  // seconds since 1970; for an end, when it ended
    // Already going when the program started: on the node's first sight, or
    // carried over from the last run. A page's end carries its beginning's.
    bool atStart = false;
    // Texts in UTF-8. A call's: name, city, first and last operation. A
    // page's: the caller's name, city and the node's message.
    std::string name;
    std::string city;
    std::string firstOperation;
    std::string operation;
    std::string message;
    PageOutcome outcome = PageOutcome::GivenUp;  // PageEnded
    DownKind down = DownKind::Offline;           // DownBegan, DownEnded
};

// What the last run left open on a node, as the store read it back.
struct OpenCall {
    std::string name, city, firstOperation, lastOperation;
    std::int64_t started = 0;
    std::int64_t lastSeen = 0;
};
struct OpenPage {
    std::string caller;
    std::int64_t began = 0;
    std::int64_t lastSeen = 0;
    bool atStart = true;  // going when the program started
};
struct OpenDown {
    DownKind kind = DownKind::Offline;
    std::int64_t began = 0;
    std::int64_t lastSeen = 0;
};
struct LeftOpen {
    unsigned node = 0;
    std::optional<OpenCall> call;
    std::optional<OpenPage> page;
    std::optional<OpenDown> down;
};

struct NodeSight {
    unsigned node;
    const NodeRecord* record;
};

class CallTracker {
  public:
    // Before the first Observe: what the last run left open. A node seen in
    // the same state goes on with it (the same caller still on, still
    // paging, still down); anything else is closed as ended when it was last
    // seen.
    void Resume(std::vector<LeftOpen> left);

    // One pass at time t: the nodes whose record changed, the header's node
    // count and the nodes it no longer has. Returns what began and ended,
    // ends before beginnings, in node order.
    std::vector<HistoryEvent> Observe(std::int64_t t, unsigned nodeCount,
                                      const std::vector<NodeSight>& changed,
                                      const std::vector<unsigned>& removed);

    // Whether any call, page or down time is open, so last-seen times move.
    bool AnythingOpen() const { return openCount_ > 0; }
    // Whether node k is paging now.
    bool Paging(unsigned k) const;

  private:
    struct Track {
        bool seen = false;
        std::optional<OpenCall> call;
        std::optional<OpenPage> page;
        std::optional<OpenDown> down;
        std::optional<LeftOpen> left;  // from the last run, not yet seen again
    };
    Track& TrackOf(unsigned k);
    void See(Track& track, unsigned k, const NodeRecord& record, std::int64_t t,
             std::vector<HistoryEvent>& out);
    void TakeUpLeft(Track& track, unsigned k, const NodeRecord& record,
                    std::vector<HistoryEvent>& out);
    void CloseLeft(Track& track, unsigned k, std::vector<HistoryEvent>& out);
    void CloseAll(Track& track, unsigned k, std::int64_t t, std::vector<HistoryEvent>& out);
    void Count();

    std::vector<Track> tracks_;  // node k at index k - 1
    std::size_t openCount_ = 0;
    bool observed_ = false;
};
