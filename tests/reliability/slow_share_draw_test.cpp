// Reads of the usernet file slowed to a second each (a slow network share):
// a key read after the poll that was running is drawn before the next poll
// starts, not a whole poll later. Told from the order of the calls the
// monitor makes, so the machine's load cannot change the answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/monitor_session.h"
#include "support/program_files.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"

namespace {

// The call whose read of the terminal completed the Down key (ESC O B in
// keypad mode, ESC [ B otherwise; ncurses reads it a byte at a time), or
// calls.size().
std::size_t DownKeyRead(const std::vector<Syscall>& calls) {
    std::vector<unsigned char> typed;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Syscall& call = calls[i];
        if (call.name != "read" || call.args.size() < 2 || call.args[0] != "0" || call.result <= 0)
            continue;
        for (unsigned char byte : TraceStringBytes(call.args[1])) {
            typed.push_back(byte);
            const std::size_t n = typed.size();
            if (n >= 3 && typed[n - 3] == 0x1B && (typed[n - 2] == 'O' || typed[n - 2] == '[') &&
                typed[n - 1] == 'B')
                return i;
        }
    }
    return calls.size();
}

// Polls (189-byte reads) in the trace after the call at index from.
std::size_t PollsAfter(const std::vector<Syscall>& calls, std::size_t from) {
    std::size_t polls = 0;
    for (std::size_t i = from + 1; i < calls.size(); ++i) polls += calls[i].name == "pread64";
    return polls;
}

TEST(SlowShareDrawTest, KeyIsDrawnBeforeTheNextPoll) {
    ASSERT_TRUE(TmuxPane::Available()) << "tmux is not installed (scripts/deps installs it)";
    ASSERT_TRUE(StraceWorks()) << "strace cannot trace here";
    TempDir dir;
    const std::string usernet = dir.File("usernet.dat");
    RunSim({"create", usernet, "--nodes", "4"});
    for (unsigned k = 1; k <= 4; ++k) {
        RunSim({"set", usernet, "--node", std::to_string(k), "--status", "D", "--name",
                "CALLER " + std::to_string(k)});
    }
    WriteSettingsFile(dir.path().string(), usernet, 250, {0, 0, 800, 200});
    const std::string trace = dir.File("slow.trace");
    MonitorSession monitor(
        dir.path(), 132, 40,
        {"env", "ASAN_OPTIONS=detect_leaks=0", STRACE_PATH, "-ttt", "-xx", "-s", "64", "-o", trace,
         "-e", "trace=pread64,read,write", "-e", "inject=pread64:delay_exit=1000000"});
    TmuxPane& pane = monitor.pane();
    ASSERT_TRUE(pane.WaitFor("Node 4: In DOOR, CALLER 4", 30)) << pane.Screen();
    pane.Keys({"Down"});
    // Two polls after the key was read, whatever the load: by then the loop
    // had its chance to draw it.
    ASSERT_TRUE(pane.WaitUntil(
        [&](const std::string&) {
            const std::vector<Syscall> calls = ReadSyscallTrace(trace);
            const std::size_t key = DownKeyRead(calls);
            return key < calls.size() && PollsAfter(calls, key) >= 2;
        },
        60))
        << "the key was never read, or no poll followed";
    pane.Keys({"F3"});
    ASSERT_EQ(monitor.WaitExit(60), std::optional<int>(0));

    const std::vector<Syscall> calls = ReadSyscallTrace(trace);
    const std::size_t key = DownKeyRead(calls);
    ASSERT_LT(key, calls.size()) << "no read of the Down key in the trace";
    std::optional<std::size_t> nextPoll, nextDraw;
    for (std::size_t i = key + 1; i < calls.size() && !(nextPoll && nextDraw); ++i) {
        if (!nextPoll && calls[i].name == "pread64") nextPoll = i;
        if (!nextDraw && calls[i].name == "write" && !calls[i].args.empty() &&
            calls[i].args[0] == "1" && calls[i].result > 0)
            nextDraw = i;
    }
    ASSERT_TRUE(nextDraw) << "the key was never drawn";
    ASSERT_TRUE(nextPoll) << "no poll after the key";
    EXPECT_LT(*nextDraw, *nextPoll)
        << "the key was drawn only after another poll, " << calls[*nextDraw].time - calls[key].time
        << " s after it was read";
}

}  // namespace
