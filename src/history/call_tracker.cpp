/*
 * Compares a node's changed record with what is open on that node and turns the difference into
 * begin, change and end events. Resume comes first and hands in what an earlier run left open;
 * Observe then takes one pass at a time, using See for changed nodes and CloseAll for removed
 * ones. See settles the left-open state, ends what no longer holds, and then updates or opens what
 * the record shows. tracks_ carries the state from pass to pass, and openCount_ is counted afresh
 * from it whenever a pass had something to do.
 */
#include "history/call_tracker.h"

#include <algorithm>

#include "platform/text/cp437.h"
#include "usernet/display_class.h"

namespace {

std::string Utf8Field(const char* field, std::size_t width) {
    std::string out;
    AppendCp437AsUtf8(out, FieldView(field, width));
    return out;
}

struct Seen {
    bool caller;
    bool paging;
    bool chatting;
    std::optional<DownKind> down;
    std::string name, city, operation, message;
};

Seen Read(const NodeRecord& record) {
    Seen seen;
    seen.caller = ShowsCaller(record);
    // Paging and chatting need a caller on the node, so a page can't open without a call to go
    // with it.
    seen.paging = seen.caller && record.status == static_cast<UCHAR>(NodeStatus::PagingSysOp);
    seen.chatting = seen.caller && record.status == static_cast<UCHAR>(NodeStatus::SysOpChat);
    seen.down = DownKindOf(record.status);
    seen.name = Utf8Field(record.name, sizeof record.name);
    seen.city = Utf8Field(record.city, sizeof record.city);
    seen.operation = Utf8Field(record.operation, sizeof record.operation);
    seen.message = Utf8Field(record.message, sizeof record.message);
    return seen;
}

// The same caller, as far as the record tells: a name that is not there yet
// (a login before the name is known) agrees with any.
bool SameCaller(const std::string& a, const std::string& b) {
    // The open call keeps its name when a later record has none: ANN, then blank, then BOB is
    // still seen as ANN giving way to BOB.
    return a.empty() || b.empty() || a == b;
}

HistoryEvent Event(HistoryEvent::Kind kind, unsigned k, std::int64_t at) {
    HistoryEvent event{};
    event.kind = kind;
    event.node = k;
    event.at = at;
    return event;
}

HistoryEvent CallEvent(HistoryEvent::Kind kind, unsigned k, std::int64_t at, const OpenCall& call) {
    HistoryEvent event = Event(kind, k, at);
    event.name = call.name;
    event.city = call.city;
    event.firstOperation = call.firstOperation;
    event.operation = call.lastOperation;
    return event;
}

HistoryEvent PageEndEvent(unsigned k, std::int64_t at, const OpenPage& page, PageOutcome outcome) {
    HistoryEvent event = Event(HistoryEvent::Kind::PageEnded, k, at);
    event.name = page.caller;
    event.outcome = outcome;
    event.atStart = page.atStart;
    return event;
}

HistoryEvent DownEvent(HistoryEvent::Kind kind, unsigned k, std::int64_t at, DownKind down) {
    HistoryEvent event = Event(kind, k, at);
    event.down = down;
    return event;
}

}  // namespace

const char* PageOutcomeName(PageOutcome outcome) {
    return outcome == PageOutcome::Answered ? "answered" : "given_up";
}

const char* DownKindName(DownKind kind) {
    switch (kind) {
        case DownKind::Offline:
            return "offline";
        case DownKind::Event:
            return "event";
        case DownKind::Recycle:
            return "recycle";
    }
    // Reached only by a value outside the enumeration.
    return "offline";
}

std::optional<PageOutcome> PageOutcomeFromName(std::string_view name) {
    if (name == "answered") return PageOutcome::Answered;
    if (name == "given_up") return PageOutcome::GivenUp;
    return std::nullopt;
}

std::optional<DownKind> DownKindFromName(std::string_view name) {
    // Searches through DownKindName, so the words are spelled in one place and reading stays the
    // inverse of writing.
    for (DownKind kind : {DownKind::Offline, DownKind::Event, DownKind::Recycle}) {
        if (name == DownKindName(kind)) return kind;
    }
    return std::nullopt;
}

std::optional<DownKind> DownKindOf(unsigned char status) {
    switch (static_cast<NodeStatus>(status)) {
        case NodeStatus::Offline:
            return DownKind::Offline;
        case NodeStatus::RunningEvent:
            return DownKind::Event;
        case NodeStatus::DosRecyclePending:
            return DownKind::Recycle;
        default:
            return std::nullopt;
    }
}

bool ShowsCaller(const NodeRecord& record) {
    switch (DisplayClassOf(record.status)) {
        case DisplayClass::Free:
        case DisplayClass::Down:
            return false;
        case DisplayClass::CallerOnLine:
        case DisplayClass::NeedsSysop:
        case DisplayClass::SysopBusy:
            return true;
        default:
            // Other codes don't settle the question, so the name field does.
            return !FieldView(record.name, sizeof record.name).empty();
    }
}

void CallTracker::Resume(std::vector<LeftOpen> left) {
    for (LeftOpen& item : left) {
        // Node numbers start at 1; for node 0 the index k - 1 would wrap round to a huge value.
        if (item.node == 0) continue;
        // A second item for the same node replaces the first.
        TrackOf(item.node).left = std::move(item);
    }
}

bool CallTracker::Paging(unsigned k) const {
    // Asking about a node that has no track yet is allowed and gives false; tracks_ is not grown
    // for it.
    return k >= 1 && k <= tracks_.size() && tracks_[k - 1].page.has_value();
}

// Needs k of at least 1. Growing the vector can move the tracks, so the reference holds only until
// the next call for a higher node.
CallTracker::Track& CallTracker::TrackOf(unsigned k) {
    if (tracks_.size() < k) tracks_.resize(k);
    return tracks_[k - 1];
}

std::vector<HistoryEvent> CallTracker::Observe(std::int64_t t, unsigned nodeCount,
                                               const std::vector<NodeSight>& changed,
                                               const std::vector<unsigned>& removed) {
    std::vector<HistoryEvent> out;
    // The first pass must go on even with nothing changed, because it also closes what was left
    // open on nodes beyond the count. Later an empty pass changes no track, so openCount_ stays
    // right without a recount.
    if (observed_ && changed.empty() && removed.empty()) return out;
    for (unsigned k : removed) {
        // A node beyond the end of tracks_ was neither seen nor resumed, so it has nothing to
        // close.
        if (k <= tracks_.size()) CloseAll(tracks_[k - 1], k, t, out);
    }
    for (const NodeSight& sight : changed)
        See(TrackOf(sight.node), sight.node, *sight.record, t, out);
    // With 4 nodes in the header and 6 tracks, nodes 5 and 6 are closed here. A node within the
    // count that was not in changed keeps its left-open state until it is first seen.
    if (!observed_) {
        // Nodes the file no longer has are not coming back to take up what
        // the last run left open on them.
        for (unsigned k = nodeCount + 1; k <= tracks_.size(); ++k)
            CloseLeft(tracks_[k - 1], k, out);
        observed_ = true;
    }
    // The sort must be stable: events of one node compare equal, and their order of ends before
    // beginnings is the order they were pushed in.
    std::stable_sort(out.begin(), out.end(),
                     [](const HistoryEvent& a, const HistoryEvent& b) { return a.node < b.node; });
    Count();
    return out;
}

// Ends are pushed before beginnings, and a page's end before its call's. When ANN's record becomes
// BOB's in one pass, the result is CallEnded for ANN and then CallBegan for BOB, both at t.
void CallTracker::See(Track& track, unsigned k, const NodeRecord& record, std::int64_t t,
                      std::vector<HistoryEvent>& out) {
    const Seen now = Read(record);
    // Taken before seen is set, since it decides atStart for whatever begins below.
    const bool first = !track.seen;
    track.seen = true;
    // Has to run before the comparisons, so that a call taken up again counts as the open one and
    // does not begin a second time.
    if (track.left) TakeUpLeft(track, k, record, out);

    using Kind = HistoryEvent::Kind;
    // False when no call is open, which also ends any page below.
    const bool sameCaller = track.call && now.caller && SameCaller(track.call->name, now.name);
    // A page goes on only while the same caller is still paging. It counts as answered only if
    // that caller is now in chat; a chat with someone else leaves it given up.
    if (track.page && !(now.paging && sameCaller)) {
        const PageOutcome outcome =
            now.chatting && sameCaller ? PageOutcome::Answered : PageOutcome::GivenUp;
        out.push_back(PageEndEvent(k, t, *track.page, outcome));
        track.page.reset();
    }
    if (track.call && !sameCaller) {
        out.push_back(CallEvent(Kind::CallEnded, k, t, *track.call));
        track.call.reset();
    }
    // An empty now.down differs from any kind, so a node that came back up ends its down time
    // here. Going from Offline to Event ends one down time and begins another in the same pass.
    if (track.down && track.down->kind != now.down) {
        out.push_back(DownEvent(Kind::DownEnded, k, t, track.down->kind));
        track.down.reset();
    }

    if (track.call) {
        OpenCall& call = *track.call;
        bool moved = false;
        // The name is filled in once and not replaced afterwards; a different name has already
        // ended the call above.
        if (call.name.empty() && !now.name.empty()) {
            call.name = now.name;
            call.city = now.city;
            moved = true;
        }
        // A blank operation is passed over. The sequence blank, MAIL, blank, FILES leaves MAIL as
        // the first and FILES as the last, with two CallChanged events.
        if (!now.operation.empty() && now.operation != call.lastOperation) {
            if (call.firstOperation.empty()) call.firstOperation = now.operation;
            call.lastOperation = now.operation;
            moved = true;
        }
        if (moved) out.push_back(CallEvent(Kind::CallChanged, k, t, call));
    } else if (now.caller) {
        track.call = OpenCall{now.name, now.city, now.operation, now.operation, t, t};
        HistoryEvent event = CallEvent(Kind::CallBegan, k, t, *track.call);
        event.atStart = first;
        out.push_back(std::move(event));
    }
    // Comes after the call is opened, so an open page has an open call beside it.
    if (now.paging && !track.page) {
        track.page = OpenPage{now.name, t, t, first};
        HistoryEvent event = Event(Kind::PageBegan, k, t);
        event.atStart = first;
        event.name = now.name;
        event.city = now.city;
        event.message = now.message;
        out.push_back(std::move(event));
    }
    if (now.down && !track.down) {
        track.down = OpenDown{*now.down, t, t};
        HistoryEvent event = DownEvent(Kind::DownBegan, k, t, *now.down);
        event.atStart = first;
        out.push_back(std::move(event));
    }
}

// The node's first sight since the start: what the last run left open goes on
// when the node still shows it, and is closed at its last sight otherwise.
void CallTracker::TakeUpLeft(Track& track, unsigned k, const NodeRecord& record,
                             std::vector<HistoryEvent>& out) {
    const Seen now = Read(record);
    LeftOpen& left = *track.left;
    // The left page is looked at only inside the call's branch: if the caller is not the same, the
    // page can't go on either and CloseLeft gives it up. What is taken up goes on silently,
    // without a new begin event.
    if (left.call && now.caller && SameCaller(left.call->name, now.name)) {
        track.call = std::move(left.call);
        // Moving from an optional leaves it holding a value, so without the reset CloseLeft would
        // report an end for the call just taken up.
        left.call.reset();
        if (left.page && now.paging) {
            track.page = std::move(left.page);
            left.page.reset();
        } else if (left.page && now.chatting) {
            // The answer came while nothing was watching, so the page ends at its last sight and
            // not at the present pass.
            out.push_back(PageEndEvent(k, left.page->lastSeen, *left.page, PageOutcome::Answered));
            left.page.reset();
        }
    }
    if (left.down && now.down == left.down->kind) {
        track.down = std::move(left.down);
        left.down.reset();
    }
    // Closes whatever was not moved out above and clears left, so this happens once per node.
    CloseLeft(track, k, out);
}

// Does nothing when left is empty, so callers need not check. The ends carry the last-seen times,
// since nothing is known of the node after them.
void CallTracker::CloseLeft(Track& track, unsigned k, std::vector<HistoryEvent>& out) {
    if (!track.left) return;
    LeftOpen& left = *track.left;
    using Kind = HistoryEvent::Kind;
    if (left.page)
        out.push_back(PageEndEvent(k, left.page->lastSeen, *left.page, PageOutcome::GivenUp));
    if (left.call) out.push_back(CallEvent(Kind::CallEnded, k, left.call->lastSeen, *left.call));
    if (left.down)
        out.push_back(DownEvent(Kind::DownEnded, k, left.down->lastSeen, left.down->kind));
    track.left.reset();
}

void CallTracker::CloseAll(Track& track, unsigned k, std::int64_t t,
                           std::vector<HistoryEvent>& out) {
    CloseLeft(track, k, out);
    using Kind = HistoryEvent::Kind;
    if (track.page) out.push_back(PageEndEvent(k, t, *track.page, PageOutcome::GivenUp));
    if (track.call) out.push_back(CallEvent(Kind::CallEnded, k, t, *track.call));
    if (track.down) out.push_back(DownEvent(Kind::DownEnded, k, t, track.down->kind));
    // Clears seen as well, so a node that returns starts over as one not yet seen.
    track = Track{};
}

// A node with a paging caller adds two, one for the call and one for the page. State in left is
// not counted until it is taken up.
void CallTracker::Count() {
    openCount_ = 0;
    for (const Track& track : tracks_) {
        openCount_ += track.call.has_value() + track.page.has_value() + track.down.has_value();
    }
}
