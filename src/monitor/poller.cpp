#include "monitor/poller.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/error.h"
#include "app/failure_cause.h"
#include "monitor/monitor_calls.h"
#include "monitor/node_lines.h"
#include "monitor/node_scan.h"
#include "monitor/record_read.h"
#include "monitor/replaced_file.h"
#include "monitor/scan_watch.h"
#include "platform/dos/doscalls.h"
#include "platform/text/decimal.h"
#include "platform/tick_path.h"
#include "usernet/display_class.h"
#include "usernet/node_record.h"
#include "usernet/record_look.h"
#include "usernet/usernet_reader.h"

// app/ sees no display class: its default limit is written out there.
static_assert(AppState{}.hungAfterMinutes == kDefaultHungAfterMinutes);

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

TICK_PATH bool Readable() {
    return DosQueryPathInfo(g_app.usernetPathOpened, ACCESS_READ) == NO_ERROR;
}

// On the wait clock, which a test may run.
void WaitUntilReadable() {
    const std::int64_t deadline = DosQueryWaitClock() + kHeaderAccessWaitMs;
    while (!Readable() && DosQueryWaitClock() < deadline) DosSleep(kHeaderAccessPauseMs);
}

void WarnUnreadable() {
    if (g_permissionWarningShowing) return;
    g_permissionWarningShowing = true;
    ShowError("Read permission failure.\r1ERROR Line 665");
    g_permissionWarningShowing = false;
}

TICK_PATH bool ReadableWithinAttempts() {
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

PollResult ShowChangedRecord(unsigned k, RecordImage& first, unsigned char* last);

TICK_PATH PollResult ReadAndShow(unsigned k, RecordImage& first) {
    ShownRecords& shown = PollerShownRecords();
    shown.Fit(g_app.nodeCount);
    unsigned char* last = shown.RecordOf(k - 1);
    // A failed read dims the line; forgetting its record makes the next good
    // read set its look again.
    if (ReadRecordUnguarded(k, first) != RecordRead::Whole) {
        shown.known[k - 1] = 0;
        return PollResult::Failed;
    }
    if (shown.Holds(k - 1, first.data())) {
        return PollResult::Unchanged;
    }
    return ShowChangedRecord(k, first, last);
}

// A record that is not the one shown: read again under the guard, and its line
// built and sent. Apart from the tick's pages of code: an idle tick makes none.
[[gnu::noinline]] PollResult ShowChangedRecord(unsigned k, RecordImage& first,
                                               unsigned char* last) {
    ShownRecords& shown = PollerShownRecords();
    RecordImage image{};
    if (ReadRecordGuarded(k, image, &first) != RecordRead::Whole) {
        shown.known[k - 1] = 0;
        return PollResult::Failed;
    }
    g_pollCopy = DecodeNodeRecord(image);
    const std::string line = BuildStatusLine(k, g_pollCopy);
    HeldMonitorCalls().replaceLine(static_cast<int>(k - 1), line.c_str());
    std::memcpy(last, first.data(), kRecordSize);
    shown.known[k - 1] = 1;
    return PollResult::Shown;
}

// True when the record was read.
TICK_PATH bool PollRecord(unsigned k) {
    RecordImage first{};
    const PollResult result = ReadAndShow(k, first);
    // The line's look beside its text: its record's class (the status, or
    // probably hung once the record is old enough, so an unchanged record's
    // look can move), or dim when this poll could not read the record (past
    // the end, torn, held locked). Sent only when it is not the look shown.
    const DisplayClass look =
        result == PollResult::Failed
            ? DisplayClass::NotCurrent
            : ClassOfRecord(first.data(), SecondsOfDayNow(), g_app.hungAfterMinutes);
    DisplayClass& shownLook = PollerShownRecords().looks[k - 1];
    if (result == PollResult::Unchanged && look == shownLook) {
        HeldMonitorCalls().noteUnchanged();  // only a bell held back by the spacing may be due
        return true;
    }
    g_lastPollQuiet = false;
    shownLook = look;
    HeldMonitorCalls().setLineClass(static_cast<int>(k - 1), look);
    return result != PollResult::Failed;
}

// Polls the cursor's node and moves the cursor on, or keeps it for one more
// try of a record that could not be read.
TICK_PATH void PollCursorNode() {
    const unsigned k = g_app.pollCursor;
    bool& retrying = PollerShownRecords().retrying;
    if (!PollRecord(k) && !retrying) {
        retrying = true;  // the same record once more on the next tick
        return;
    }
    retrying = false;
    g_app.pollCursor = k + 1;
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

TICK_PATH bool LastPollChangedNothing() {
    return g_lastPollQuiet;
}

TICK_PATH int PollNextNode() {
    g_lastPollQuiet = false;
    // A --scan the file watch carries reads nothing on a tick but the safety
    // read: a write wakes it (ScanAfterFileEvent), and a header rewritten in
    // place is a write. The access check guards a read, so a tick that makes
    // none needs none (a change of the file's mode is an event, which checks).
    const bool watched = g_app.scanEveryNode && ScanWatchCarries();
    const LONG tickMs =
        g_app.scanEveryNode ? ScanTimerMs() : TimerInterval(g_app.settings.interval);
    const bool readDue = !watched || ScanSafetyReadDue(tickMs);
    if (readDue && !ReadableWithinAttempts()) {
        WarnUnreadable();
        return 1;
    }
    // Once a pass, and at least about once a second: a file renamed over ours
    // is followed (its list rebuilt, with the cursor past its end, when the
    // node count changed). With --scan every tick is a pass, but it reads the
    // header with the records, so a header rewritten in place is seen at once
    // and the look at the path is made about once a second. Carried by the
    // watch, a file renamed over ours is an event of its folder: the look is
    // made with the safety read.
    g_ticksSinceLookMs += tickMs;
    const bool passDone = g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount;
    const bool lookDue = watched ? readDue : g_ticksSinceLookMs >= kReplacedCheckMs;
    bool replaced = false;
    if (passDone || lookDue) {
        g_ticksSinceLookMs = 0;
        replaced = watched ? FollowRenamedUsernetFile() : FollowReplacedUsernetFile();
    }
    if (g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount) {
        g_app.pollCursor = 1;
        PollerShownRecords().retrying = false;
    }
    if (g_app.nodeCount == 0) return 0;  // no line to refresh
    g_lastPollQuiet = !replaced;         // until the node list is sent something
    if (g_app.scanEveryNode) {
        ScanResult scan = ScanResult::Quiet;
        if (watched && !replaced && !readDue) {
            if (ScanJudgeAges()) scan = ScanResult::Shown;
        } else {
            scan = ScanEveryNode();
            ScanWholeReadMade();
        }
        if (scan != ScanResult::Quiet) {
            g_lastPollQuiet = false;
        } else if (g_lastPollQuiet) {
            HeldMonitorCalls().noteUnchanged();
        }
        return 0;
    }

    PollCursorNode();
    return 0;
}

void PollNextNodeDuringWait() {
    g_lastPollQuiet = false;
    if (g_app.scanEveryNode || g_app.nodeCount == 0 || !ReadableWithinAttempts()) return;
    // The look at the path is left for the first tick after the wait.
    g_ticksSinceLookMs += TimerInterval(g_app.settings.interval);
    if (g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount) {
        g_app.pollCursor = 1;
        PollerShownRecords().retrying = false;
    }
    PollCursorNode();
}

TICK_PATH void ScanAfterFileEvent() {
    g_lastPollQuiet = false;
    if (!g_app.scanEveryNode) return;
    if (!ReadableWithinAttempts()) {
        WarnUnreadable();  // as a tick would (a change of its mode is an event)
        return;
    }
    // An event of the folder may be a file renamed over ours.
    const bool replaced = FollowRenamedUsernetFile();
    if (g_app.nodeCount == 0) return;
    const ScanResult scan = ScanEveryNode();
    ScanWholeReadMade();
    g_lastPollQuiet = !replaced && scan == ScanResult::Quiet;
}
