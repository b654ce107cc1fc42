#include "monitor/node_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "monitor/monitor_calls.h"
#include "monitor/node_lines.h"
#include "monitor/replaced_file.h"
#include "platform/dos/doscalls.h"
#include "platform/little_endian.h"
#include "platform/tick_path.h"
#include "usernet/display_class.h"
#include "usernet/node_record.h"
#include "usernet/record_look.h"
#include "usernet/status_line.h"
#include "usernet/usernet_reader.h"

namespace {

// 189 KB a read: small enough to be compared while the processor's cache
// still holds it, large enough that 65535 nodes take 64 reads.
constexpr unsigned kRecordsPerRead = 1024;
// Lines a turn builds beyond those in view: about a millisecond's work.
constexpr unsigned kLinesPerTurn = 1024;
// Lines from the top of the list that count as in view: more than any
// terminal shows, without asking the list how tall it is.
constexpr unsigned kViewLines = 256;
constexpr unsigned kNothingLeft = std::numeric_limits<unsigned>::max();

// Lines of the list (or their records), from and to (one past the last).
struct Lines {
    unsigned from = 0;
    unsigned to = 0;
};

// What an aging look is judged from, kept apart from the records shown so
// that a judging touches a few cache lines, not every record.
struct AgingLook {
    LONG lastUpdate = -1;  // below 0: its look cannot age
    unsigned char code = 0;
};

struct ScanState {
    std::vector<unsigned char> piece;    // one read: header and bitmaps first, from record 1
    std::vector<unsigned char> scratch;  // the guard's read
    std::vector<unsigned> changed;       // within the piece
    std::vector<unsigned char> dimmed;   // shown not current, so not sent so again
    unsigned dimmedCount = 0;
    std::vector<AgingLook> aging;  // shown records whose look can change as they age
    unsigned agingCount = 0;
    HeaderImage header{};  // as the last read of it found it
    bool headerSeen = false;
    unsigned pendingFrom = kNothingLeft;  // the first record left for a later turn
    LONG looksJudgedAt = -2;              // the second of the day the ages were last judged at
    // This turn's.
    bool sent = false;
    bool stop = false;      // the header stopped the turn
    bool replaced = false;  // and the list is a new one
    bool secondsRead = false;
    LONG secondsOfDay = -1;
    bool viewKnown = false;
    Lines view{};
};

ScanState g_scan;

LONG Seconds() {
    if (!g_scan.secondsRead) {
        g_scan.secondsOfDay = SecondsOfDayNow();
        g_scan.secondsRead = true;
    }
    return g_scan.secondsOfDay;
}

void StartTurn() {
    const unsigned n = g_app.nodeCount;
    ShownRecords& shown = PollerShownRecords();
    if (shown.Nodes() != n || !shown.records || g_scan.dimmed.size() != n) {
        // A new list, or the records shown forgotten: every line is built anew.
        shown.Fit(n);
        g_scan.dimmed.assign(n, 0);
        g_scan.dimmedCount = 0;
        g_scan.aging.assign(n, AgingLook{});
        g_scan.agingCount = 0;
        g_scan.pendingFrom = kNothingLeft;
    }
    g_scan.sent = false;
    g_scan.stop = false;
    g_scan.replaced = false;
    g_scan.secondsRead = false;
    g_scan.viewKnown = false;
}

void SendLook(unsigned i, DisplayClass look) {
    PollerShownRecords().looks[i] = look;
    g_scan.sent = true;
    HeldMonitorCalls().setLineClass(static_cast<int>(i), look);
}

void Show(unsigned i, const unsigned char* bytes) {
    RecordImage image{};
    std::copy_n(bytes, kRecordSize, image.begin());
    const std::string line = BuildStatusLine(i + 1, DecodeNodeRecord(image));
    HeldMonitorCalls().replaceLine(static_cast<int>(i), line.c_str());
    ShownRecords& shown = PollerShownRecords();
    std::memcpy(shown.RecordOf(i), bytes, kRecordSize);
    shown.known[i] = 1;
    if (g_scan.dimmed[i] != 0) --g_scan.dimmedCount;
    g_scan.dimmed[i] = 0;
    AgingLook& aging = g_scan.aging[i];
    if (aging.lastUpdate >= 0) --g_scan.agingCount;
    aging = AgingLook{};
    if (LookCanAge(bytes, g_app.hungAfterMinutes)) {
        aging = AgingLook{ReadLongLe(bytes + kLastUpdateOffset), bytes[kStatusOffset]};
        ++g_scan.agingCount;
    }
    SendLook(i, ClassOfRecord(bytes, Seconds(), g_app.hungAfterMinutes));
}

// A record not read whole: its text stays, shown not current; forgetting its
// record makes the next good read build its line again.
void Dim(unsigned i) {
    PollerShownRecords().known[i] = 0;
    if (g_scan.dimmed[i] != 0) return;
    g_scan.dimmed[i] = 1;
    ++g_scan.dimmedCount;
    SendLook(i, DisplayClass::NotCurrent);
}

void DimFrom(unsigned from) {
    for (unsigned i = from; i < g_app.nodeCount; ++i) Dim(i);
}

enum class HeaderVerdict {
    Same,     // the layout the records are read with
    Taken,    // another node count or file, taken up: a new list
    NotOfIt,  // short, not valid, or of a count not taken up: no record is where it was
};

// A header that is not the one last read: the file may have been rewritten
// in place with another node count, which moves every record. Followed at
// once, before a record of the new layout is taken for one of the old. One
// caught in the middle of its rewrite is not remembered, so the next read
// looks again.
HeaderVerdict CheckHeader(const unsigned char* bytes, std::size_t got) {
    if (got >= kHeaderSize && g_scan.headerSeen &&
        std::memcmp(bytes, g_scan.header.data(), kHeaderSize) == 0) {
        return HeaderVerdict::Same;
    }
    g_scan.headerSeen = false;
    if (FollowReplacedUsernetFile()) return HeaderVerdict::Taken;
    const HeaderLook look = CheckHeaderBytes(bytes, got);
    if (look.check != HeaderCheck::Good || look.header.nodeCount != g_app.nodeCount) {
        return HeaderVerdict::NotOfIt;
    }
    std::memcpy(g_scan.header.data(), bytes, kHeaderSize);
    g_scan.headerSeen = true;
    return HeaderVerdict::Same;
}

// True when the turn goes on with the records; otherwise it stops, the list
// new or every line dim.
bool HeaderAllowsRecords(const unsigned char* bytes, std::size_t got) {
    switch (CheckHeader(bytes, got)) {
        case HeaderVerdict::Same:
            return true;
        case HeaderVerdict::Taken:
            g_scan.stop = true;  // a new list, which the caller reads at once
            g_scan.replaced = true;
            return false;
        case HeaderVerdict::NotOfIt:
            DimFrom(0);
            g_scan.stop = true;
            return false;
    }
    return false;
}

// The lines in view, asked of the list once a turn and only when a record
// changed: an idle tick sends the list nothing.
const Lines& LinesInView() {
    if (!g_scan.viewKnown) {
        const unsigned n = g_app.nodeCount;
        const int top = HeldMonitorCalls().topLine();
        const unsigned from = top > 0 ? std::min(static_cast<unsigned>(top), n) : 0;
        g_scan.view = Lines{from, std::min(n, from + kViewLines)};
        g_scan.viewKnown = true;
    }
    return g_scan.view;
}

// The changed records of one piece read: those in view are taken, the rest
// while the budget lasts; returns the first one left, or kNothingLeft.
unsigned TakeChanged(unsigned start, unsigned whole, const unsigned char* records,
                     unsigned& budget) {
    ShownRecords& shown = PollerShownRecords();
    std::vector<unsigned>& changed = g_scan.changed;
    changed.clear();
    const bool allKnown = std::memchr(&shown.known[start], 0, whole) == nullptr;
    if (allKnown &&
        std::memcmp(records, shown.RecordOf(start), std::size_t{whole} * kRecordSize) == 0) {
        return kNothingLeft;
    }
    unsigned left = kNothingLeft;
    for (unsigned j = 0; j < whole; ++j) {
        const unsigned i = start + j;
        if (shown.Holds(i, records + std::size_t{j} * kRecordSize)) continue;
        if (i >= LinesInView().from && i < LinesInView().to) {
            changed.push_back(j);
        } else if (budget > 0) {
            --budget;
            changed.push_back(j);
        } else if (left == kNothingLeft) {
            left = i;
        }
    }
    if (changed.empty()) return left;
    const std::uint64_t base = RecordOffset(g_app.nodeCount, start + 1);
    const std::vector<RecordRead> verdicts =
        GuardChangedRecords(g_app.usernetFile, base, records, changed, g_scan.scratch);
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const unsigned i = start + changed[k];
        if (verdicts[k] == RecordRead::Whole) {
            Show(i, records + std::size_t{changed[k]} * kRecordSize);
        } else {
            Dim(i);
        }
    }
    return left;
}

// Reads the stretch a piece at a time; returns the first record left for a
// later turn, or kNothingLeft. Once one is left, reading stops past the view.
unsigned ScanStretch(const Lines& s, unsigned& budget) {
    const unsigned n = g_app.nodeCount;
    unsigned left = kNothingLeft;
    for (unsigned start = s.from; start < s.to && !g_scan.stop;) {
        if (left != kNothingLeft && start >= LinesInView().to) break;
        const unsigned count = std::min(kRecordsPerRead, s.to - start);
        const std::uint64_t recordsAt = RecordOffset(n, start + 1);
        const std::uint64_t readAt = start == 0 ? 0 : recordsAt;
        const std::size_t lead = static_cast<std::size_t>(recordsAt - readAt);
        g_scan.piece.resize(lead + std::size_t{count} * kRecordSize);
        // A failed read counts as no bytes: every record of the piece dims.
        const std::size_t got =
            ReadStretchAt(g_app.usernetFile, readAt, g_scan.piece.data(), g_scan.piece.size())
                .value_or(0);
        if (start == 0 && !HeaderAllowsRecords(g_scan.piece.data(), got)) break;
        const unsigned whole =
            got > lead
                ? std::min<unsigned>(count, static_cast<unsigned>((got - lead) / kRecordSize))
                : 0;
        const unsigned leftHere = TakeChanged(start, whole, g_scan.piece.data() + lead, budget);
        if (left == kNothingLeft) left = leftHere;
        if (whole < count) {
            DimFrom(start + whole);  // the file ends here: every record after it is missing
            return left;
        }
        start += count;
    }
    return left;
}

// The looks of records shown that can change with no write: judged again
// only when the second of the day has moved, since an age is in seconds.
TICK_PATH void JudgeAgingLooks() {
    const LONG now = Seconds();
    if (now == g_scan.looksJudgedAt || g_scan.agingCount == 0) return;
    g_scan.looksJudgedAt = now;
    ShownRecords& shown = PollerShownRecords();
    const unsigned n = shown.Nodes();
    for (unsigned i = 0; i < n; ++i) {
        const AgingLook& aging = g_scan.aging[i];
        if (aging.lastUpdate < 0 || shown.known[i] == 0) continue;
        // As ClassOfRecord judges the record itself.
        const DisplayClass look =
            now < 0 ? DisplayClassOf(aging.code)
                    : NodeDisplayClass(aging.code, TimeOfDayAge(aging.lastUpdate, now),
                                       g_app.hungAfterMinutes);
        if (look != shown.looks[i]) SendLook(i, look);
    }
}

}  // namespace

ScanResult ScanEveryNode() {
    // A header that moved is followed and the new list read at once, as when
    // the look at the path finds a new file; a second move waits for a tick.
    for (int attempt = 0; attempt < 2; ++attempt) {
        StartTurn();
        const unsigned n = g_app.nodeCount;
        if (n == 0) return attempt > 0 ? ScanResult::Replaced : ScanResult::Quiet;
        unsigned budget = kLinesPerTurn;
        const unsigned left = ScanStretch(Lines{0, n}, budget);
        if (g_scan.stop) {
            g_scan.pendingFrom = kNothingLeft;  // the next tick reads the file anew
            if (g_scan.replaced) continue;
            // Otherwise a header that gives no layout: every line dim until it does.
        } else {
            g_scan.pendingFrom = left;
            JudgeAgingLooks();
        }
        if (attempt > 0) return ScanResult::Replaced;
        return g_scan.sent ? ScanResult::Shown : ScanResult::Quiet;
    }
    return ScanResult::Replaced;
}

TICK_PATH bool ScanShowsEveryLineCurrent() {
    return g_scan.dimmedCount == 0 && g_scan.dimmed.size() == g_app.nodeCount;
}

TICK_PATH bool ScanShowsALookThatCanAge() {
    return g_scan.agingCount > 0;
}

TICK_PATH bool ScanJudgeAges() {
    const unsigned n = g_app.nodeCount;
    if (PollerShownRecords().Nodes() != n || g_scan.aging.size() != n) return false;
    g_scan.sent = false;
    g_scan.secondsRead = false;
    JudgeAgingLooks();
    return g_scan.sent;
}

TICK_PATH bool ScanLinesPending() {
    return g_scan.pendingFrom != kNothingLeft && g_scan.pendingFrom < g_app.nodeCount &&
           PollerShownRecords().Nodes() == g_app.nodeCount;
}

bool ShowPendingScanLines() {
    if (!ScanLinesPending() || g_app.usernetFile == NULLHFILE) return false;
    StartTurn();
    // The header first, as a tick reads it: rewritten in place since the
    // tick, every record left would be read at the old layout's offsets.
    HeaderImage header{};
    const std::size_t got =
        ReadStretchAt(g_app.usernetFile, 0, header.data(), kHeaderSize).value_or(0);
    if (!HeaderAllowsRecords(header.data(), got)) {
        g_scan.pendingFrom = kNothingLeft;
        // A new list is read at once, as a tick does; a header that gives no
        // layout has dimmed every line, and the next tick looks again.
        if (g_scan.replaced) ScanEveryNode();
        return true;
    }
    // From the first record left: the lines in view past it are taken
    // whatever the budget, and reading goes on to the view's end.
    unsigned budget = kLinesPerTurn;
    g_scan.pendingFrom = ScanStretch(Lines{g_scan.pendingFrom, g_app.nodeCount}, budget);
    if (g_scan.stop) {  // the header moved since the read above
        g_scan.pendingFrom = kNothingLeft;
        if (g_scan.replaced) ScanEveryNode();
        return true;
    }
    return g_scan.sent;
}
