// Every second read of the usernet file answered "try again" (EAGAIN), as a
// network share may: each read is tried again as after a signal, so the
// header, the polls and Node Edit's read all get their bytes, and nothing ends
// in "Read error.".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/monitor_session.h"
#include "support/program_files.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"

namespace {

TEST(ReadTryAgainTest, EveryReadTriedAgainAfterEagain) {
    ASSERT_TRUE(TmuxPane::Available()) << "tmux is not installed (scripts/deps installs it)";
    ASSERT_TRUE(StraceWorks()) << "strace cannot trace here";
    TempDir dir;
    const std::string usernet = dir.File("usernet.dat");
    RunSim({"create", usernet, "--nodes", "3"});
    RunSim({"set", usernet, "--node", "2", "--status", "D", "--name", "SECOND CALLER", "--message",
            "read again"});
    WriteSettingsFile(dir.path().string(), usernet, 100, {0, 0, 800, 200});
    const std::string trace = dir.File("again.trace");
    MonitorSession monitor(
        dir.path(), 132, 40,
        {"env", "ASAN_OPTIONS=detect_leaks=0", STRACE_PATH, "-ttt", "-o", trace, "-P", usernet,
         "-e", "trace=pread64", "-e", "inject=pread64:error=EAGAIN:when=2+2"});
    TmuxPane& pane = monitor.pane();
    ASSERT_TRUE(pane.WaitFor("Node 2: In DOOR, SECOND CALLER", 20)) << pane.Screen();
    pane.Keys({"Down", "Down", "Enter"});
    ASSERT_TRUE(pane.WaitFor("Korvane/2 Node Edit")) << pane.Screen();
    EXPECT_TRUE(pane.WaitFor("read again")) << pane.Screen();
    EXPECT_FALSE(pane.Shows("Read error.")) << pane.Screen();
    pane.Keys({"Escape"});
    ASSERT_TRUE(pane.WaitGone("Korvane/2 Node Edit")) << pane.Screen();
    pane.Keys({"F3"});
    EXPECT_EQ(monitor.WaitExit(), std::optional<int>(0));

    unsigned refused = 0;
    for (const Syscall& call : ReadSyscallTrace(trace)) refused += call.result == -1;
    EXPECT_GT(refused, 3u) << "the reads were not refused as asked";
}

}  // namespace
