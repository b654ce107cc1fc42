#include "concurrency_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim_stamp.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/line_stamp.h"
#include "support/monitor_session.h"
#include "support/program_files.h"
#include "support/sim_log.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"
#include "usernet/node_record.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr unsigned kNodes = 32;
constexpr unsigned kBusyNode = 5;   // its node rewrites it about 60 times a second
constexpr unsigned kHeldNode = 32;  // its own node, which now and then holds it for 12 s
constexpr const char* kBusyRate = "2000";
constexpr const char* kHeldRate = "20";
constexpr const char* kHoldSeconds = "12";  // past the monitor's 10-second wait
constexpr double kHoldEvery = 100;          // one hold per this many seconds of the run
constexpr int kCols = 250;                  // every line fits: the list is wider than 217
constexpr int kRows = 60;
constexpr const char* kDialog = "Korvane/2 Node Edit";
constexpr const char* kLockMessage = "Unable to set file lock.";

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Bytes RecordBytes(const Bytes& file, unsigned k) {
    const auto offset = static_cast<std::ptrdiff_t>(RecordOffset(kNodes, k));
    return Bytes(file.begin() + offset, file.begin() + offset + kRecordSize);
}

NodeRecord Decode(const Bytes& bytes) {
    RecordImage image{};
    std::copy_n(bytes.begin(), kRecordSize, image.begin());
    return DecodeNodeRecord(image);
}

// The node list's lines as the screen shows them, each checked against its
// stamp; only while no dialog or box covers part of the list.
unsigned CheckListLines(const std::string& screen, std::vector<std::string>& torn) {
    if (screen.find(kDialog) != std::string::npos ||
        screen.find(kLockMessage) != std::string::npos) {
        return 0;
    }
    unsigned checked = 0;
    std::size_t at = 0;
    while ((at = screen.find("Node ", at)) != std::string::npos) {
        const std::size_t end = screen.find("  ", at);  // the padding before the scroll bar
        const std::string line = screen.substr(at, end - at);
        at = end;
        ++checked;
        if (CheckLineStamp(line) == StampCheck::Bad) torn.push_back(line);
    }
    return checked;
}

struct EditTexts {
    std::string name, city, operation, message;  // as typed
};

EditTexts TextsFor(unsigned commit, unsigned k) {
    const std::string n = std::to_string(commit);
    return {"sysop edit " + n, "node " + std::to_string(k), "commit " + n,
            "sysop commit " + n + " on node " + std::to_string(k)};
}

std::string Capitals(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The sysop at the keyboard: moves the list's selection with the arrows (the
// first Down selects node 1), opens the line with Enter, retypes the four texts
// and presses OK. (Two clicks on one line in quick succession would be a
// double click, which opens the dialog by itself.)
class Sysop {
  public:
    explicit Sysop(TmuxPane& pane) : pane_(pane) {}

    bool Open(unsigned k) {
        if (k != selected_) {
            const bool down = k > selected_;
            const unsigned steps = down ? k - selected_ : selected_ - k;
            pane_.Tmux({"send-keys", "-t", "k", "-N", std::to_string(steps), down ? "Down" : "Up"});
            selected_ = k;
        }
        pane_.Keys({"Enter"});
        return pane_.WaitFor(kDialog, 10);
    }

    void Type(const EditTexts& texts) {
        const std::string fields[] = {texts.name, texts.city, texts.operation, texts.message};
        for (int i = 0; i < 4; ++i) {
            if (i > 0) pane_.Keys({"Tab"});
            pane_.Keys({"End"});
            pane_.Tmux({"send-keys", "-t", "k", "-N", "80", "BSpace"});
            pane_.Type(fields[i]);
        }
    }

    enum class Outcome { Wrote, LockMessage, NoAnswer };

    // OK, then whatever comes of it: the dialog closes, or the lock box shows
    // (after the monitor's wait of up to ten seconds).
    Outcome PressOk() {
        pane_.Keys({"Enter"});
        Outcome outcome = Outcome::NoAnswer;
        pane_.WaitUntil(
            [&](const std::string& s) {
                if (s.find(kLockMessage) != std::string::npos) {
                    outcome = Outcome::LockMessage;
                } else if (s.find(kDialog) == std::string::npos) {
                    outcome = Outcome::Wrote;
                }
                return outcome != Outcome::NoAnswer;
            },
            15);
        return outcome;
    }

  private:
    TmuxPane& pane_;
    unsigned selected_ = 0;
};

}  // namespace

std::string ConcurrencyFigures::Summary() const {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%.1f s: %llu node updates, %u monitor reads, %u lock checks, %u commits "
                  "(%u written, %u lock messages), %u list lines checked on screen, "
                  "longest lock %.3f ms",
                  seconds, static_cast<unsigned long long>(nodeUpdates), monitorReads, lockChecks,
                  commits, writes, lockMessages, linesChecked, longestLockMs);
    return text;
}

void RunConcurrency(double seconds, ConcurrencyFigures& figures) {
    ASSERT_TRUE(TmuxPane::Available()) << "tmux is not installed (scripts/deps installs it)";
    ASSERT_TRUE(StraceWorks())
        << "strace cannot trace here (is it installed? scripts/deps installs it)";
    TempDir dir;
    const std::string usernet = dir.File("usernet.dat");
    const std::string busyLog = dir.File("busy.log");
    const std::string heldLog = dir.File("held.log");
    const std::string trace = dir.File("korvane2.trace");
    RunSim({"create", usernet, "--nodes", std::to_string(kNodes)});
    const Bytes before = ReadBytes(usernet);
    WriteSettingsFile(dir.path().string(), usernet, 100, {0, 0, kCols * 8, 50 * 16});

    std::vector<std::string> busyArgs = {USERNET_SIM_PATH, "run", usernet, "--rate", kBusyRate,
                                         "--seed",         "1",   "--log", busyLog};
    for (unsigned k = 1; k < kHeldNode; ++k) {
        busyArgs.push_back("--node");
        busyArgs.push_back(std::to_string(k));
    }
    BackgroundProcess busy(busyArgs);
    BackgroundProcess held({USERNET_SIM_PATH, "run", usernet, "--rate", kHeldRate, "--seed", "2",
                            "--node", std::to_string(kHeldNode), "--log", heldLog});

    // LeakSanitizer cannot run under a tracer; the other sanitizers can.
    MonitorSession monitor(dir.path(), kCols, kRows,
                           {"env", "ASAN_OPTIONS=detect_leaks=0", STRACE_PATH, "-ttt", "-xx", "-s",
                            "256", "-o", trace});
    TmuxPane& pane = monitor.pane();
    ASSERT_TRUE(pane.WaitFor("Node " + std::to_string(kNodes) + ": ", 20)) << pane.Screen();

    Sysop sysop(pane);
    std::vector<std::string> torn;
    std::vector<unsigned> written;  // the commit number of each write, in order
    const auto start = Clock::now();
    const double window = std::min(seconds, kHoldEvery);
    unsigned holds = 0;
    for (unsigned commit = 1; Since(start) < seconds; ++commit) {
        figures.linesChecked += CheckListLines(pane.Screen(), torn);
        const bool holdNow = Since(start) >= holds * kHoldEvery + window / 4;
        const unsigned k = holdNow || commit % 2 == 0 ? kHeldNode : kBusyNode;
        // The node takes its lock while the dialog is open: the dialog's own
        // read waits for a node that holds the record, as for a commit.
        ASSERT_TRUE(sysop.Open(k)) << "commit " << commit << "\n" << pane.Screen();
        std::unique_ptr<BackgroundProcess> holder;
        if (holdNow) {
            ++holds;
            holder = std::make_unique<BackgroundProcess>(
                std::vector<std::string>{USERNET_SIM_PATH, "lock", usernet, "--node",
                                         std::to_string(kHeldNode), "--seconds", kHoldSeconds});
            ASSERT_EQ(holder->ReadLine(10000), "locked node " + std::to_string(kHeldNode));
        }
        sysop.Type(TextsFor(commit, k));
        ++figures.commits;
        Sysop::Outcome outcome = sysop.PressOk();
        if (holder) {
            // Held past the wait: the box, the dialog still open, nothing written.
            ASSERT_EQ(outcome, Sysop::Outcome::LockMessage) << pane.Screen();
            ++figures.lockMessages;
            pane.Keys({"Enter"});
            ASSERT_TRUE(pane.WaitGone(kLockMessage)) << pane.Screen();
            EXPECT_TRUE(pane.Shows(kDialog)) << pane.Screen();
            EXPECT_EQ(holder->Wait(), 0);
            ++figures.commits;
            outcome = sysop.PressOk();  // once the node has let go
        }
        ASSERT_EQ(outcome, Sysop::Outcome::Wrote) << "commit " << commit << "\n" << pane.Screen();
        written.push_back(commit);
    }
    figures.seconds = Since(start);
    pane.Keys({"F3"});
    EXPECT_EQ(monitor.WaitExit(15), std::optional<int>(0));
    EXPECT_EQ(monitor.TerminalProblem(), "");
    busy.Signal(SIGTERM);
    held.Signal(SIGTERM);
    ASSERT_EQ(busy.Wait(), 0);
    ASSERT_EQ(held.Wait(), 0);
    EXPECT_TRUE(torn.empty()) << torn.size() << " torn lines on screen, e.g. " << torn.front();

    // RELIABILITY_KEEP=DIR keeps the trace, the logs and the file for a look.
    if (const char* keep = std::getenv("RELIABILITY_KEEP")) {
        std::filesystem::create_directories(keep);
        for (const std::string& file : {trace, busyLog, heldLog, usernet}) {
            std::filesystem::copy(file, keep, std::filesystem::copy_options::overwrite_existing);
        }
    }

    // What the monitor did to the file, call by call.
    const UsernetTrace calls = AnalyseUsernetTrace(ReadSyscallTrace(trace), usernet);
    for (const std::string& problem : calls.problems) ADD_FAILURE() << problem;
    figures.monitorReads = calls.recordReads;
    figures.lockChecks = calls.lockChecks;
    figures.writes = static_cast<unsigned>(calls.writes.size());
    EXPECT_EQ(calls.failedLockWaits, figures.lockMessages);
    EXPECT_EQ(figures.commits, figures.writes + figures.lockMessages);
    ASSERT_EQ(calls.writes.size(), written.size());
    for (const LockWindow& lock : calls.locks) {
        // One write, after the commit's look at the file (still the file its
        // path names, holding the whole record, with the header its offset
        // was taken from), its read of the record as it is under the lock
        // (what undo and the trail take as the old, and what a write
        // stopping short puts back) and its room on the disk. Calls that
        // only give or take back memory are not in the window: an allocator
        // makes them when it likes (under the sanitizers, often), and they
        // read, write, lock and wait for nothing.
        EXPECT_EQ(lock.callsInside, (std::vector<std::string>{"newfstatat", "newfstatat", "pread64",
                                                              "pread64", "fallocate", "pwrite64"}));
        figures.longestLockMs =
            std::max(figures.longestLockMs, (lock.unlocked - lock.locked) * 1e3);
    }
    std::map<unsigned, const RecordWrite*> lastMonitorWrite;
    for (std::size_t i = 0; i < calls.writes.size(); ++i) {
        const RecordWrite& write = calls.writes[i];
        const unsigned k = write.offset == RecordOffset(kNodes, kBusyNode) ? kBusyNode : kHeldNode;
        EXPECT_EQ(write.offset, RecordOffset(kNodes, k));
        EXPECT_EQ(write.written, static_cast<long long>(kRecordSize));
        const EditTexts typed = TextsFor(written[i], k);
        const NodeRecord record = Decode(write.bytes);
        EXPECT_EQ(FieldText(record.name, sizeof record.name), Capitals(typed.name));
        EXPECT_EQ(FieldText(record.city, sizeof record.city), Capitals(typed.city));
        EXPECT_EQ(FieldText(record.operation, sizeof record.operation), Capitals(typed.operation));
        EXPECT_EQ(FieldText(record.message, sizeof record.message), typed.message);
        lastMonitorWrite[k] = &write;
    }

    // The file: header and bit areas as created, every record the last write
    // made to it, by its node or by the monitor, whichever came later.
    const SimLog busyNodes = ReadSimLog(busyLog);
    const SimLog heldNode = ReadSimLog(heldLog);
    figures.nodeUpdates = busyNodes.updates + heldNode.updates;
    const Bytes after = ReadBytes(usernet);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(),
                           before.begin() + static_cast<std::ptrdiff_t>(RecordBase(kNodes)),
                           after.begin()));
    for (unsigned k = 1; k <= kNodes; ++k) {
        const SimLog& sim = k == kHeldNode ? heldNode : busyNodes;
        const auto node = sim.last.find(k);
        Bytes expected = node != sim.last.end()
                             ? Bytes(node->second.image.begin(), node->second.image.end())
                             : RecordBytes(before, k);
        const auto monitorWrite = lastMonitorWrite.find(k);
        if (monitorWrite != lastMonitorWrite.end() &&
            (node == sim.last.end() ||
             monitorWrite->second->time * 1e6 > static_cast<double>(node->second.microseconds))) {
            expected = monitorWrite->second->bytes;
        }
        EXPECT_EQ(RecordBytes(after, k), expected) << "node " << k;
        EXPECT_NE(CheckStamp(k, Decode(RecordBytes(after, k))), StampCheck::Bad) << "node " << k;
    }
}
