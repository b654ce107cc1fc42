// What one tick costs the real program, from a trace of its system calls: a
// record that is the one its line was built from costs one read and no lock;
// one that changed gets the whole guard (a second read under a shared lock);
// the look for a file renamed over the open one is one stat of the path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/monitor_session.h"
#include "support/program_files.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"

namespace {

struct Tick {
    unsigned reads = 0;      // 189-byte reads of the usernet file
    unsigned readLocks = 0;  // shared-lock attempts on it
    unsigned pathStats = 0;  // stats of its path (the look for a replaced file)
    unsigned fileStats = 0;  // fstats of the open file
};

bool IsStat(const std::string& name) {
    return name == "newfstatat" || name == "fstatat64" || name == "stat" || name == "fstat" ||
           name == "statx";
}

// One tick per read-access check of the path, which each poll starts with.
std::vector<Tick> Ticks(const std::vector<Syscall>& calls, const std::string& path) {
    const std::vector<unsigned char> pathBytes(path.begin(), path.end());
    std::vector<Tick> ticks;
    std::string fd;
    for (const Syscall& call : calls) {
        if (call.name == "openat" && call.args.size() >= 2 && call.result >= 0 &&
            TraceStringBytes(call.args[1]) == pathBytes) {
            fd = std::to_string(call.result);
        } else if (call.name == "close" && !fd.empty() && !call.args.empty() &&
                   call.args[0] == fd) {
            fd.clear();  // the number may name another file next
        } else if (call.name.rfind("faccessat", 0) == 0 && call.args.size() >= 3 &&
                   TraceStringBytes(call.args[1]) == pathBytes && call.args[2] == "R_OK") {
            ticks.emplace_back();
        } else if (!ticks.empty() && IsStat(call.name) && call.args.size() >= 2 &&
                   call.args[0] == "AT_FDCWD" && TraceStringBytes(call.args[1]) == pathBytes) {
            ++ticks.back().pathStats;
        } else if (!ticks.empty() && !fd.empty() && IsStat(call.name) && !call.args.empty() &&
                   call.args[0] == fd) {
            ++ticks.back().fileStats;
        } else if (!ticks.empty() && !fd.empty() && !call.args.empty() && call.args[0] == fd) {
            if (call.name == "pread64" && call.args.size() == 4 && call.args[2] == "189") {
                ++ticks.back().reads;
            } else if (call.name == "fcntl" && call.args.size() == 3 &&
                       call.args[2].find("F_RDLCK") != std::string::npos) {
                ++ticks.back().readLocks;
            }
        }
    }
    // The header's own wait for the file to be readable comes first.
    while (!ticks.empty() && ticks.front().reads == 0) ticks.erase(ticks.begin());
    return ticks;
}

TEST(PollCostTest, UnchangedRecordCostsOneReadAndAChangedOneTheWholeGuard) {
    ASSERT_TRUE(TmuxPane::Available()) << "tmux is not installed";
    ASSERT_TRUE(StraceWorks()) << "strace cannot trace here";
    constexpr unsigned kNodes = 4;
    TempDir dir;
    const std::string usernet = dir.File("usernet.dat");
    const std::string trace = dir.File("korvane2.trace");
    RunSim({"create", usernet, "--nodes", std::to_string(kNodes)});
    WriteSettingsFile(dir.path().string(), usernet, 100, {0, 0, 800, 200});
    {
        MonitorSession monitor(dir.path(), 132, 40,
                               {"env", "ASAN_OPTIONS=detect_leaks=0", STRACE_PATH, "-ttt", "-xx",
                                "-s", "256", "-o", trace});
        TmuxPane& pane = monitor.pane();
        ASSERT_TRUE(pane.WaitFor("Node 4: NoCaller (clear)", 20)) << pane.Screen();
        std::this_thread::sleep_for(std::chrono::seconds(1));  // idle passes
        RunSim({"set", usernet, "--node", "3", "--status", "D", "--name", "CHANGED ONCE"});
        ASSERT_TRUE(pane.WaitFor("Node 3: In DOOR, CHANGED ONCE")) << pane.Screen();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        pane.Keys({"F3"});
        ASSERT_EQ(monitor.WaitExit(15), std::optional<int>(0));
    }
    if (const char* keep = std::getenv("RELIABILITY_KEEP")) {
        std::filesystem::copy(trace, keep, std::filesystem::copy_options::overwrite_existing);
    }
    const std::vector<Tick> ticks = Ticks(ReadSyscallTrace(trace), usernet);
    unsigned oneRead = 0, guarded = 0, looks = 0, fileStats = 0;
    for (const Tick& tick : ticks) {
        EXPECT_LE(tick.pathStats, 1u);
        looks += tick.pathStats;
        fileStats += tick.fileStats;
        if (tick.reads == 1 && tick.readLocks == 0) {
            ++oneRead;
        } else if (tick.reads == 2 && tick.readLocks == 1) {
            ++guarded;
        } else {
            ADD_FAILURE() << tick.reads << " reads and " << tick.readLocks << " read locks";
        }
    }
    // The first pass builds every line; afterwards only node 3's change does.
    EXPECT_EQ(guarded, kNodes + 1);
    EXPECT_GT(oneRead, 10u);
    // A look once a pass of 4 ticks; the open file's identity is taken once.
    EXPECT_GE(looks, ticks.size() / 4 - 1);
    EXPECT_LE(fileStats, 1u);
}

}  // namespace
