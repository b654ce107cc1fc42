#include "usernet/poller.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/error.h"
#include "app/failure_cause.h"
#include "platform/dos/doscalls.h"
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

// A 64-bit digest (FNV-1a) of a record's bytes.
std::uint64_t Digest(const unsigned char* bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < kRecordSize; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t Digest(const RecordImage& image) {
    return Digest(image.data());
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

// The scan's buffers, kept between ticks: the node area as one read gave it,
// the guard's scratch, and which records failed this tick.
struct ScanBuffers {
    std::vector<unsigned char> area;
    std::vector<unsigned char> scratch;
    std::vector<unsigned> changed;
    std::vector<bool> failed;
};

// --scan: every node in one tick. One read of the whole node area; the
// records whose bytes differ from the ones their lines were built from get
// the reader's guard together (one shared lock and one read over their span
// when no node holds any of it), and each that passes is shown at once.
// A record the guard refuses, or one past the end of a short file, keeps
// its text and is shown not current until a later tick reads it.
void ScanEveryNode() {
    static ScanBuffers b;
    const unsigned n = g_app.nodeCount;
    auto& shown = PollerShownRecords().digests;
    if (shown.size() != n) shown.assign(n, std::nullopt);
    b.area.resize(static_cast<std::size_t>(n) * kRecordSize);
    const std::uint64_t base = RecordOffset(n, 1);
    ULONG got = 0;
    if (DosReadAt(g_app.usernetFile, base, b.area.data(), static_cast<ULONG>(b.area.size()),
                  &got) != NO_ERROR) {
        got = 0;
    }
    const unsigned whole = got / kRecordSize;
    b.changed.clear();
    for (unsigned i = 0; i < whole; ++i) {
        if (shown[i] != Digest(&b.area[static_cast<std::size_t>(i) * kRecordSize])) {
            b.changed.push_back(i);
        }
    }
    b.failed.assign(n, false);
    for (unsigned i = whole; i < n; ++i) b.failed[i] = true;
    if (!b.changed.empty()) {
        const std::vector<RecordRead> verdicts =
            GuardChangedRecords(g_app.usernetFile, base, b.area.data(), b.changed, b.scratch);
        for (std::size_t j = 0; j < b.changed.size(); ++j) {
            const unsigned i = b.changed[j];
            const unsigned char* bytes = &b.area[static_cast<std::size_t>(i) * kRecordSize];
            if (verdicts[j] != RecordRead::Whole) {
                b.failed[i] = true;
                continue;
            }
            RecordImage image{};
            std::copy_n(bytes, kRecordSize, image.begin());
            g_pollCopy = DecodeNodeRecord(image);
            const std::string line = BuildStatusLine(i + 1, g_pollCopy);
            NodeListReplace(static_cast<int>(i), line.c_str());
            shown[i] = Digest(bytes);
        }
    }
    for (unsigned i = 0; i < n; ++i) {
        NodeListSetClass(
            static_cast<int>(i),
            b.failed[i] ? DisplayClass::NotCurrent
                        : DisplayClassOf(
                              b.area[static_cast<std::size_t>(i) * kRecordSize + kStatusOffset]));
    }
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
    // With --scan every tick is a whole pass.
    const bool passDone =
        g_app.scanEveryNode || g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount;
    if (passDone || g_ticksSinceLookMs >= kReplacedCheckMs) {
        g_ticksSinceLookMs = 0;
        FollowReplacedUsernetFile();
    }
    if (g_app.pollCursor < 1 || g_app.pollCursor > g_app.nodeCount) {
        g_app.pollCursor = 1;
        PollerShownRecords().retrying = false;
    }
    if (g_app.nodeCount == 0) return 0;  // no line to refresh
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
