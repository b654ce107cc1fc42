#include "usernet/poller.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/error.h"
#include "platform/dos/doscalls.h"
#include "usernet/display_class.h"
#include "usernet/node_lines.h"
#include "usernet/node_list.h"
#include "usernet/node_record.h"
#include "usernet/record_read.h"
#include "usernet/replaced_file.h"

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

// A 64-bit digest (FNV-1a) of a record image.
std::uint64_t Digest(const RecordImage& image) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : image) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// A first read that matches the digest of the record a line was built from is
// the record already shown, whole or not (a read torn between two writes of
// the same bytes is those bytes), so it needs no guard and no new line.

// Milliseconds of ticks since the path was last compared with the open file,
// counted from the timer's interval: a pass of a long list takes hours, and
// reading a clock between the looks is not needed.
constexpr std::int64_t kReplacedCheckMs = 1000;
std::int64_t g_ticksSinceLookMs = 0;

// True when the record was read: whole, and shown unless its line shows it
// already.
bool ReadAndShow(unsigned k, RecordImage& first) {
    auto& shown = PollerShownRecords().digests;
    if (shown.size() != g_app.nodeCount) shown.assign(g_app.nodeCount, std::nullopt);
    if (ReadRecordUnguarded(k, first) != RecordRead::Whole) return false;
    const std::uint64_t digest = Digest(first);
    if (shown[k - 1] == digest) return true;
    RecordImage image{};
    if (ReadRecordGuarded(k, image, &first) != RecordRead::Whole) return false;
    g_pollCopy = DecodeNodeRecord(image);
    const std::string line = BuildStatusLine(k, g_pollCopy);
    NodeListReplace(static_cast<int>(k - 1), line.c_str());
    shown[k - 1] = digest;
    return true;
}

// True when the record was read.
bool PollRecord(unsigned k) {
    RecordImage first{};
    const bool read = ReadAndShow(k, first);
    // The line's look beside its text: its status's class (the shown record's
    // status is the first read's when it matched), or dim when this poll could
    // not read the record (past the end, torn, held locked).
    NodeListSetClass(static_cast<int>(k - 1),
                     read ? DisplayClassOf(first[kStatusOffset]) : DisplayClass::NotCurrent);
    return read;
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
        read = ReadHeaderImage(g_app.usernetFile, image);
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

int PollNextNode() {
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
    const bool passDone = g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount;
    if (passDone || g_ticksSinceLookMs >= kReplacedCheckMs) {
        g_ticksSinceLookMs = 0;
        FollowReplacedUsernetFile();
    }
    if (g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount) {
        g_app.pollCursor = 1;
        PollerShownRecords().retrying = false;
    }
    if (g_app.nodeCount == 0) return 0;  // no line to refresh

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
