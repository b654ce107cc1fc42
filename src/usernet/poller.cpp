#include "usernet/poller.h"

#include "app/app_state.h"
#include "app/error.h"
#include "app/node_list.h"
#include "platform/dos/doscalls.h"
#include "platform/text/decimal.h"
#include "usernet/display_class.h"
#include "usernet/node_record.h"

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

// The record of node k, unless it cannot be read in full or a node may be in
// the middle of rewriting it. Two reads that agree, with no node holding the
// record under its write lock after them, cannot have caught a node that locks
// while it writes half-way: a write under way during either read makes them
// differ, and one stalled across both still holds its lock at the check.
bool ReadRecord(unsigned k, NodeRecord& record) {
    const std::uint64_t offset = RecordOffset(g_app.nodeCount, k);
    RecordImage first{};
    RecordImage second{};
    ULONG got = 0;
    if (DosReadAt(g_app.usernetFile, offset, first.data(), kRecordSize, &got) != NO_ERROR ||
        got != kRecordSize) {
        return false;
    }
    if (DosReadAt(g_app.usernetFile, offset, second.data(), kRecordSize, &got) != NO_ERROR ||
        got != kRecordSize || first != second) {
        return false;
    }
    if (DosRangeWriteLocked(g_app.usernetFile, offset, kRecordSize)) return false;
    record = DecodeNodeRecord(first);
    return true;
}

}  // namespace

void ReadUsernetHeader() {
    ULONG position = 0;
    if (DosSetFilePtr(g_app.usernetFile, 0, FILE_BEGIN, &position) != NO_ERROR) {
        ShowError("Seek error\rERROR Line 608");
        FatalStop();
    }
    WaitUntilReadable();

    HeaderImage image{};
    bool read = false;
    for (int attempt = 0; attempt < kHeaderReadAttempts && !read; ++attempt) {
        ULONG got = 0;
        read = DosReadAt(g_app.usernetFile, 0, image.data(), kHeaderSize, &got) == NO_ERROR &&
               got == kHeaderSize;
    }
    if (!read) {
        ShowError("Read error\rERROR Line 625");
        FatalStop();
    }
    const UsernetHeader header = DecodeUsernetHeader(image);
    if (!IsValidVersion(header.version)) {
        ShowError("Invalid version, or corupted\rusernet file");
        FatalStop();
    }
    g_app.nodeCount = header.nodeCount;
}

void FillNodeList() {
    for (unsigned k = 1; k <= g_app.nodeCount; ++k) {
        const std::string line =
            "Node " + FormatDecimal(k) + ": Initializing ListBox, please standby....";
        NodeListAppend(line.c_str());
    }
    g_app.pollCursor = g_app.nodeCount + 1;
}

int PollNextNode() {
    if (!ReadableWithinAttempts()) {
        if (!g_permissionWarningShowing) {
            g_permissionWarningShowing = true;
            ShowError("Read permission failure.\r1ERROR Line 665");
            g_permissionWarningShowing = false;
        }
        return 1;
    }
    if (g_app.nodeCount == 0) return 0;  // no line to refresh
    if (g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount) g_app.pollCursor = 1;

    const unsigned k = g_app.pollCursor;
    const bool current = ReadRecord(k, g_pollCopy);
    if (current) {
        const std::string line = BuildStatusLine(k, g_pollCopy);
        NodeListReplace(static_cast<int>(k - 1), line.c_str());
    }
    // The line's look beside its text: its status's class, or dim when this
    // poll could not read the record (past the end, torn, held locked).
    NodeListSetClass(static_cast<int>(k - 1),
                     current ? DisplayClassOf(g_pollCopy.status) : DisplayClass::NotCurrent);
    g_app.pollCursor = k + 1;
    return 0;
}
