#include "usernet/poller.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "app/error.h"
#include "app/failure_cause.h"
#include "platform/dos/doscalls.h"
#include "platform/little_endian.h"
#include "platform/text/decimal.h"
#include "usernet/display_class.h"
#include "usernet/node_lines.h"
#include "usernet/node_list.h"
#include "usernet/node_record.h"
#include "usernet/record_read.h"
#include "usernet/replaced_file.h"
#include "usernet/usernet_reader.h"

namespace {

// The header waits for the file to become readable, but not for ever: after
// the wait the read runs anyway and reports its own failure.
constexpr ULONG kHeaderAccessPauseMs = 50;
constexpr std::int64_t kHeaderAccessWaitMs = 10'000;
constexpr int kHeaderReadAttempts = 1000;
constexpr int kPollAccessAttempts = 10;

// The poller's own copy of the last record it read; the Node Edit dialog keeps
// another, since polls go on while it is open.
NodeRecord g_pollCopy{};

// True while the permission warning is showing: its box runs a nested loop in
// which further ticks poll, and each would stack another box on top.
bool g_permissionWarningShowing = false;

bool Readable() {
    return DosQueryPathInfo(g_app.usernetPathOpened, ACCESS_READ) == NO_ERROR;
}

// On the wait clock, which a test may run.
void WaitUntilReadable() {
    const std::int64_t deadline = DosQueryWaitClock() + kHeaderAccessWaitMs;
    while (!Readable() && DosQueryWaitClock() < deadline) DosSleep(kHeaderAccessPauseMs);
}

bool ReadableWithinAttempts() {
    for (int attempt = 0; attempt < kPollAccessAttempts; ++attempt) {
        if (Readable()) return true;
    }
    return false;
}

// A first read that matches the record a line was built from is the record
// already shown, whole or not (a read torn between two writes of
// the same bytes is those bytes), so it needs no guard and no new line.

// Milliseconds of ticks since the path was last compared with the open file,
// counted from the timer's interval: a pass of a long list takes hours, and
// reading a clock between the looks is not needed.
constexpr std::int64_t kReplacedCheckMs = 1000;
std::int64_t g_ticksSinceLookMs = 0;

bool g_lastPollQuiet = false;

enum class PollResult { Unchanged, Shown, Failed };

PollResult ReadAndShow(unsigned k, RecordImage& first) {
    ShownRecords& shown = PollerShownRecords();
    if (shown.known.size() != g_app.nodeCount) {
        shown.known.assign(g_app.nodeCount, 0);
        shown.looks.assign(g_app.nodeCount, DisplayClass::NotCurrent);
        shown.records.assign(std::size_t{g_app.nodeCount} * kRecordSize, 0);
    }
    unsigned char* last = shown.records.data() + std::size_t{k - 1} * kRecordSize;
    // A failed read dims the line; forgetting its record makes the next good
    // read set its look again.
    if (ReadRecordUnguarded(k, first) != RecordRead::Whole) {
        shown.known[k - 1] = 0;
        return PollResult::Failed;
    }
    if (shown.known[k - 1] != 0 && std::memcmp(last, first.data(), kRecordSize) == 0) {
        return PollResult::Unchanged;
    }
    RecordImage image{};
    if (ReadRecordGuarded(k, image, &first) != RecordRead::Whole) {
        shown.known[k - 1] = 0;
        return PollResult::Failed;
    }
    g_pollCopy = DecodeNodeRecord(image);
    const std::string line = BuildStatusLine(k, g_pollCopy);
    NodeListReplace(static_cast<int>(k - 1), line.c_str());
    std::memcpy(last, first.data(), kRecordSize);
    shown.known[k - 1] = 1;
    return PollResult::Shown;
}

// The local time of day, for judging how old the records are: read once a
// tick, so an unchanged record whose age passes the limit gets its look on
// its next poll at the cost of comparing two numbers.
LONG SecondsOfDayNow() {
    DATETIME now{};
    if (DosGetDateTime(&now) != NO_ERROR) return -1;
    return now.hours * 3600 + now.minutes * 60 + now.seconds;
}

// The class of a record read whole: its status's, or probably hung.
DisplayClass ClassOfRecord(const unsigned char* bytes, LONG secondsOfDay) {
    if (secondsOfDay < 0) return DisplayClassOf(bytes[kStatusOffset]);
    return NodeDisplayClass(bytes[kStatusOffset],
                            TimeOfDayAge(ReadLongLe(bytes + kLastUpdateOffset), secondsOfDay));
}

// True when the record was read.
bool PollRecord(unsigned k) {
    RecordImage first{};
    const PollResult result = ReadAndShow(k, first);
    // The line's look beside its text: its record's class (the status, or
    // probably hung once the record is old enough, so an unchanged record's
    // look can move), or dim when this poll could not read the record (past
    // the end, torn, held locked). Sent only when it is not the look shown.
    const DisplayClass look = result == PollResult::Failed
                                  ? DisplayClass::NotCurrent
                                  : ClassOfRecord(first.data(), SecondsOfDayNow());
    DisplayClass& shownLook = PollerShownRecords().looks[k - 1];
    if (result == PollResult::Unchanged && look == shownLook) {
        NodeListNoteUnchanged();  // only a bell held back by the spacing may be due
        return true;
    }
    g_lastPollQuiet = false;
    shownLook = look;
    NodeListSetClass(static_cast<int>(k - 1), look);
    return result != PollResult::Failed;
}

// The scan's buffers, kept between ticks: the node area as one read gave it,
// the guard's scratch, the records that differ this tick, and which lines
// show dim (so that a record that keeps failing is not dimmed again).
struct ScanBuffers {
    std::vector<unsigned char> area;
    std::vector<unsigned char> scratch;
    std::vector<unsigned> changed;
    std::vector<unsigned char> dimmed;
};

// --scan: every node in one tick. One read of the whole node area; when it
// is the records shown, one memcmp is the tick. The records whose bytes
// differ from the ones their lines were built from get the reader's guard
// together (one shared lock and one read over their span when no node holds
// any of it), and each that passes is shown at once. A record the guard
// refuses, or one past the end of a short file, keeps its text and is shown
// not current until a later tick reads it.
void ScanEveryNode() {
    static ScanBuffers b;
    const unsigned n = g_app.nodeCount;
    ShownRecords& shown = PollerShownRecords();
    if (shown.known.size() != n) {
        shown.known.assign(n, 0);
        shown.looks.assign(n, DisplayClass::NotCurrent);
        shown.records.assign(std::size_t{n} * kRecordSize, 0);
    }
    if (b.dimmed.size() != n) b.dimmed.assign(n, 0);
    b.area.resize(std::size_t{n} * kRecordSize);
    const std::uint64_t base = RecordOffset(n, 1);
    ULONG got = 0;
    if (DosReadAt(g_app.usernetFile, base, b.area.data(), static_cast<ULONG>(b.area.size()),
                  &got) != NO_ERROR) {
        got = 0;
    }
    const unsigned whole = got / kRecordSize;
    const auto dim = [&](unsigned i) {
        shown.known[i] = 0;  // the next good read sets the look again
        if (b.dimmed[i] != 0) return;
        b.dimmed[i] = 1;
        shown.looks[i] = DisplayClass::NotCurrent;
        g_lastPollQuiet = false;
        NodeListSetClass(static_cast<int>(i), DisplayClass::NotCurrent);
    };
    b.changed.clear();
    const bool allKnown = std::find(shown.known.begin(), shown.known.end(), 0) == shown.known.end();
    if (!(whole == n && allKnown &&
          std::memcmp(b.area.data(), shown.records.data(), b.area.size()) == 0)) {
        for (unsigned i = 0; i < whole; ++i) {
            const std::size_t at = std::size_t{i} * kRecordSize;
            if (shown.known[i] == 0 ||
                std::memcmp(&b.area[at], &shown.records[at], kRecordSize) != 0) {
                b.changed.push_back(i);
            }
        }
    }
    for (unsigned i = whole; i < n; ++i) dim(i);
    if (!b.changed.empty()) {
        const std::vector<RecordRead> verdicts =
            GuardChangedRecords(g_app.usernetFile, base, b.area.data(), b.changed, b.scratch);
        for (std::size_t j = 0; j < b.changed.size(); ++j) {
            const unsigned i = b.changed[j];
            const std::size_t at = std::size_t{i} * kRecordSize;
            if (verdicts[j] != RecordRead::Whole) {
                dim(i);
                continue;
            }
            RecordImage image{};
            std::copy_n(&b.area[at], kRecordSize, image.begin());
            g_pollCopy = DecodeNodeRecord(image);
            const std::string line = BuildStatusLine(i + 1, g_pollCopy);
            NodeListReplace(static_cast<int>(i), line.c_str());
            std::memcpy(&shown.records[at], &b.area[at], kRecordSize);
            shown.known[i] = 1;
            b.dimmed[i] = 0;
            g_lastPollQuiet = false;
            shown.looks[i] = DisplayClass::NotCurrent;  // its look is sent below
        }
    }
    // The looks of the records read whole that were not sent one above: an
    // unchanged record turns probably hung as it ages.
    const LONG secondsOfDay = SecondsOfDayNow();
    for (unsigned i = 0; i < whole; ++i) {
        if (shown.known[i] == 0) continue;
        const DisplayClass look =
            ClassOfRecord(&b.area[std::size_t{i} * kRecordSize], secondsOfDay);
        if (look == shown.looks[i]) continue;
        shown.looks[i] = look;
        g_lastPollQuiet = false;
        NodeListSetClass(static_cast<int>(i), look);
    }
    if (g_lastPollQuiet) NodeListNoteUnchanged();
}

}  // namespace

bool TryReadUsernetHeader() {
    ULONG position = 0;
    if (DosSetFilePtr(g_app.usernetFile, 0, FILE_BEGIN, &position) != NO_ERROR) {
        NoteFailureCause(g_app.usernetPathOpened, "cannot seek to its header");
        ShowError("Seek error\rERROR Line 608");
        return false;
    }
    WaitUntilReadable();

    HeaderImage image{};
    bool read = false;
    for (int attempt = 0; attempt < kHeaderReadAttempts && !read; ++attempt) {
        read = ReadHeaderImage(g_app.usernetFile, image);
    }
    if (!read) {
        NoteFailureCause(g_app.usernetPathOpened,
                         "cannot read a usernet header (the file is shorter than 6 bytes, or "
                         "unreadable)");
        ShowError("Read error\rERROR Line 625");
        return false;
    }
    const UsernetHeader header = DecodeUsernetHeader(image);
    if (!IsValidVersion(header.version)) {
        NoteFailureCause(g_app.usernetPathOpened, "not a usernet file (its header gives version " +
                                                      FormatDecimal(header.version) +
                                                      "; versions 150 to 155 are known)");
        ShowError("Invalid version, or corupted\rusernet file");
        return false;
    }
    g_app.nodeCount = header.nodeCount;
    return true;
}

void ReadUsernetHeader() {
    if (!TryReadUsernetHeader()) FatalStop();
}

bool LastPollChangedNothing() {
    return g_lastPollQuiet;
}

int PollNextNode() {
    g_lastPollQuiet = false;
    if (!ReadableWithinAttempts()) {
        if (!g_permissionWarningShowing) {
            g_permissionWarningShowing = true;
            ShowError("Read permission failure.\r1ERROR Line 665");
            g_permissionWarningShowing = false;
        }
        return 1;
    }
    // Once a pass, and at least about once a second: a file renamed over ours
    // is followed (its list rebuilt, with the cursor past its end, when the
    // node count changed).
    g_ticksSinceLookMs += TimerInterval(g_app.settings.interval);
    // With --scan every tick is a whole pass.
    const bool passDone =
        g_app.scanEveryNode || g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount;
    bool replaced = false;
    if (passDone || g_ticksSinceLookMs >= kReplacedCheckMs) {
        g_ticksSinceLookMs = 0;
        replaced = FollowReplacedUsernetFile();
    }
    if (g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount) {
        g_app.pollCursor = 1;
        PollerShownRecords().retrying = false;
    }
    if (g_app.nodeCount == 0) return 0;  // no line to refresh
    g_lastPollQuiet = !replaced;         // until the node list is sent something
    if (g_app.scanEveryNode) {
        ScanEveryNode();
        return 0;
    }

    const unsigned k = g_app.pollCursor;
    bool& retrying = PollerShownRecords().retrying;
    if (!PollRecord(k) && !retrying) {
        retrying = true;  // the same record once more on the next tick
        return 0;
    }
    retrying = false;
    g_app.pollCursor = k + 1;
    return 0;
}
