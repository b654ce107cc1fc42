// SIGTERM, SIGHUP or SIGINT while the monitor waits for a node's lock, opening
// Node Edit or in its commit: the wait ends there and then, nothing is
// written, and the program closes as that signal asks (settings saved, exit 0).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/monitor_session.h"
#include "support/program_files.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"
#include "usernet/node_record.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// The test's own figure for how long the monitor keeps trying for a lock. The deadline below is
// worked out from it, so if the monitor's wait became shorter than this, a wait that simply ran
// out could pass for one the signal ended.
constexpr double kLockWaitSeconds = 10;

// Whether the trace holds a refused lock attempt of that type on the record.
bool TraceShowsRefusedLock(const std::string& trace, const std::string& type,
                           std::uint64_t offset) {
    // Reads the trace from its start on each call, while strace may still be adding to it. A line
    // caught half-written does not match yet and is found on a later call.
    std::ifstream in(trace);
    // The comma ends the number, so that an offset of 400 does not match l_start=4000.
    const std::string range = "l_start=" + std::to_string(offset) + ",";
    for (std::string line; std::getline(in, line);) {
        // All four marks must stand on one line. The comma after F_OFD_SETLK keeps out the
        // blocking F_OFD_SETLKW, and "= -1 E" accepts whichever errno the refusal carries.
        if (line.find("F_OFD_SETLK,") != std::string::npos &&
            line.find(type) != std::string::npos && line.find(range) != std::string::npos &&
            line.find("= -1 E") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// False after 20 seconds without a match. The short sleep matters: the signal has to be sent while
// the monitor's wait is still running.
bool WaitForRefusedLock(const std::string& trace, const std::string& type, std::uint64_t offset) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
        if (TraceShowsRefusedLock(trace, type, offset)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class LockWaitSignalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(TmuxPane::Available()) << "tmux is not installed (scripts/deps installs it)";
        ASSERT_TRUE(StraceWorks()) << "strace cannot trace here";
    }

    TempDir dir_;
    std::string usernet_ = dir_.File("usernet.dat");
    // Declared after dir_, so it is destroyed first: when an ASSERT leaves the test early, the
    // session goes before its directory does.
    std::unique_ptr<MonitorSession> monitor_;
};

TEST_F(LockWaitSignalTest, WaitEndsAtOnceAndNothingIsWritten) {
    struct Case {
        const char* what;
        bool inCommit;  // else while Node Edit opens
        int signal;
    };
    const Case cases[] = {
        {"SIGTERM while Node Edit opens", false, SIGTERM},
        {"SIGTERM in the commit", true, SIGTERM},
        {"SIGHUP in the commit", true, SIGHUP},
        {"SIGINT while Node Edit opens", false, SIGINT},
    };
    const std::uint64_t offset = RecordOffset(4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_.File("status"));
        RunSim({"create", usernet_, "--nodes", "4"});
        RunSim({"set", usernet_, "--node", "3", "--status", "D", "--name", "OLD NAME"});
        WriteSettingsFile(dir_.path().string(), usernet_, 250, {0, 0, 800, 200});
        const std::string trace = dir_.File("locks.trace");
        // The cases share one directory, and the third looks for the same refused F_WRLCK as the
        // second, so an old trace could answer for the new monitor.
        std::filesystem::remove(trace);
        // Leak detection is off because LeakSanitizer does not work under ptrace, which strace
        // uses. Only fcntl and pwrite64 are traced: the lock attempts and the writes checked
        // below.
        monitor_ = std::make_unique<MonitorSession>(
            dir_.path(), 132, 40,
            std::vector<std::string>{"env", "ASAN_OPTIONS=detect_leaks=0", STRACE_PATH, "-ttt",
                                     "-xx", "-o", trace, "-e", "trace=fcntl,pwrite64"});
        TmuxPane& pane = monitor_->pane();
        ASSERT_TRUE(pane.WaitFor("Node 3: In DOOR, OLD NAME", 20)) << pane.Screen();

        std::unique_ptr<BackgroundProcess> node;
        auto holdRecord = [&] {
            // Held for 60 seconds, far past the monitor's wait, so the monitor cannot get the lock
            // by patience.
            node = std::make_unique<BackgroundProcess>(std::vector<std::string>{
                USERNET_SIM_PATH, "lock", usernet_, "--node", "3", "--seconds", "60"});
            // The holder's line shows that it has the lock before the test goes on.
            ASSERT_EQ(node->ReadLine(10000), std::optional<std::string>("locked node 3"));
        };
        // Opening Node Edit takes a lock too, so for the commit case the record is locked only
        // once the dialog is up.
        if (c.inCommit) {
            pane.Keys({"Down", "Down", "Down", "Enter"});
            ASSERT_TRUE(pane.WaitFor("Korvane/2 Node Edit")) << pane.Screen();
            holdRecord();
            pane.Type("new name");
            pane.Keys({"Enter"});
        } else {
            holdRecord();
            pane.Keys({"Down", "Down", "Down", "Enter"});
        }
        const Bytes before = ReadBytes(usernet_);
        // The monitor is in its wait once a lock attempt on the record is refused.
        ASSERT_TRUE(WaitForRefusedLock(trace, c.inCommit ? "F_WRLCK" : "F_RDLCK", offset))
            << pane.Screen();
        const auto waitSeen = Clock::now();
        const std::vector<pid_t> traced = ChildrenOf(monitor_->ProgramPid());  // strace's child
        ASSERT_EQ(traced.size(), 1u);
        // The signal goes to the monitor itself, not to the strace process that started it.
        ASSERT_EQ(::kill(traced.front(), c.signal), 0);

        // Well before the wait would have run out by itself.
        const double left =
            kLockWaitSeconds - 1 - std::chrono::duration<double>(Clock::now() - waitSeen).count();
        const std::optional<int> status = monitor_->WaitExit(left);
        EXPECT_EQ(status, std::optional<int>(0)) << "did not end before the wait would have";
        // A second, longer chance tells a late exit from none at all.
        if (!status) {
            EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
        }
        EXPECT_EQ(monitor_->TerminalProblem(), "");
        EXPECT_EQ(ReadBytes(usernet_), before);
        // Equal bytes would not reveal a write of the same contents; the trace does.
        const UsernetTrace seen = AnalyseUsernetTrace(ReadSyscallTrace(trace), usernet_);
        EXPECT_TRUE(seen.writes.empty()) << seen.writes.size() << " writes";
        // The holder is let go only now, so the record was locked throughout the monitor's exit.
        node->Signal(SIGTERM);
        EXPECT_EQ(node->Wait(), 0);
        monitor_.reset();
    }
}

}  // namespace
