// Faults around the running program: its usernet file going away and coming
// back, cut short, a settings file it may not replace, signals, a crash in the
// middle of saving, a disk that takes no more, hostile settings, and terminals
// too small, too large or resized without pause. It must keep going, or end
// cleanly, with its messages, and never leave a file half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_record.h"
#include "support/file_bytes.h"
#include "support/monitor_session.h"
#include "support/program_files.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"
#include "usernet/node_record.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* kPermissionFailure = "Read permission failure.";

SettingsRecord ReadSettingsRecord(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    SettingsImage image{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    return DecodeSettings(image);
}

void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The main frame as the screen shows it: its border's rows and columns and
// how many list lines it holds.
struct FrameShape {
    std::size_t top = 0, bottom = 0, left = 0, right = 0;
    unsigned lines = 0;
    bool operator==(const FrameShape&) const = default;
};

std::u32string CodePoints(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t ch = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t j = 1; j < n && i + j < utf8.size(); ++j) {
            ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
        }
        out += ch;
        i += n;
    }
    return out;
}

// Whole: a top border holding the title, both sides on every row down to a
// bottom border at the same columns, and inside it the list's lines for nodes
// 1, 2, ... in order with none missing in between.
std::optional<FrameShape> WholeFrame(const std::vector<std::string>& rows, std::string& why) {
    FrameShape frame;
    while (frame.top < rows.size() && rows[frame.top].find("┌≡") == std::string::npos) {
        ++frame.top;
    }
    if (frame.top == rows.size()) return why = "no title row", std::nullopt;
    const std::u32string title = CodePoints(rows[frame.top]);
    frame.left = title.find(U'┌');
    frame.right = title.rfind(U'┐');
    if (frame.left == std::u32string::npos || frame.right == std::u32string::npos) {
        return why = "no top corners: " + rows[frame.top], std::nullopt;
    }
    for (std::size_t r = frame.top + 1; r < rows.size(); ++r) {
        const std::u32string row = CodePoints(rows[r]);
        if (row.size() <= frame.right)
            return why = "row " + std::to_string(r) + " short", std::nullopt;
        if (row[frame.left] == U'└' && row[frame.right] == U'┘') {
            frame.bottom = r;
            return frame;
        }
        if (row[frame.left] != U'│' || row[frame.right] != U'│') {
            return why = "row " + std::to_string(r) + " has no sides: " + rows[r], std::nullopt;
        }
        if (rows[r].find("Node " + std::to_string(frame.lines + 1) + ": ") != std::string::npos) {
            ++frame.lines;
        } else if (rows[r].find("Node ") != std::string::npos) {
            return why = "out of order: " + rows[r], std::nullopt;
        }
    }
    return why = "no bottom border", std::nullopt;
}

class FaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(TmuxPane::Available()) << "tmux is not installed (scripts/deps installs it)";
    }

    void MakeUsernet(unsigned nodes) {
        RunSim({"create", usernet_, "--nodes", std::to_string(nodes)});
        for (unsigned k = 1; k <= nodes; ++k) {
            RunSim({"set", usernet_, "--node", std::to_string(k), "--status", "D", "--name",
                    "CALLER " + std::to_string(k), "--time", "01:02:03"});
        }
    }

    std::string Line(unsigned k, const std::string& name = "") const {
        return "Node " + std::to_string(k) + ": In DOOR, " +
               (name.empty() ? "CALLER " + std::to_string(k) : name) +
               ", , No Operation Logged, No Message";
    }

    MonitorSession& Start(int cols, int rows, const std::vector<std::string>& prefix = {}) {
        monitor_ = std::make_unique<MonitorSession>(dir_.path(), cols, rows, prefix);
        return *monitor_;
    }

    TempDir dir_;
    std::string usernet_ = dir_.File("usernet.dat");
    std::string ini_ = dir_.File("korvane2.ini");
    std::unique_ptr<MonitorSession> monitor_;
};

TEST_F(FaultsTest, UsernetFileRemovedAndBack) {
    MakeUsernet(4);
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 200});
    TmuxPane& pane = Start(132, 40).pane();
    ASSERT_TRUE(pane.WaitFor(Line(4))) << pane.Screen();

    fs::rename(usernet_, dir_.File("away.dat"));
    ASSERT_TRUE(pane.WaitFor(kPermissionFailure)) << pane.Screen();
    EXPECT_TRUE(pane.Shows("1ERROR Line 665")) << pane.Screen();
    Pause(1.5);  // some fifteen more failing ticks
    RunSim({"set", dir_.File("away.dat"), "--node", "2", "--status", "D", "--name", "BACK AGAIN",
            "--time", "01:02:03"});
    fs::rename(dir_.File("away.dat"), usernet_);
    // One box, not one per tick: a single Enter leaves none, and none comes back.
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitGone(kPermissionFailure, 3)) << pane.Screen();
    ASSERT_TRUE(pane.WaitFor(Line(2, "BACK AGAIN"))) << pane.Screen();
    EXPECT_FALSE(pane.Shows(kPermissionFailure)) << pane.Screen();

    pane.Keys({"F3"});
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
    EXPECT_EQ(monitor_->TerminalProblem(), "");
}

TEST_F(FaultsTest, UsernetFileCutToHalfItsRecords) {
    MakeUsernet(8);
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 240});
    TmuxPane& pane = Start(132, 40).pane();
    ASSERT_TRUE(pane.WaitFor(Line(8))) << pane.Screen();
    const std::vector<std::string> before = pane.Rows();

    // Four whole records and part of the fifth stay.
    fs::resize_file(usernet_, RecordOffset(8, 5) + 50);
    RunSim({"set", usernet_, "--node", "1", "--status", "D", "--name", "STILL HERE", "--time",
            "01:02:03"});
    ASSERT_TRUE(pane.WaitFor(Line(1, "STILL HERE"))) << pane.Screen();
    Pause(2);  // two passes over the eight nodes
    const std::vector<std::string> after = pane.Rows();
    ASSERT_EQ(after.size(), before.size());
    for (unsigned k = 5; k <= 8; ++k) {
        const int row = RowOf(pane.Screen(), "Node " + std::to_string(k) + ": ");
        ASSERT_GE(row, 0) << k;
        EXPECT_EQ(after[static_cast<std::size_t>(row)], before[static_cast<std::size_t>(row)]) << k;
    }
    pane.Keys({"F3"});
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
}

// Root may write any file; the program's own check refuses one with no write
// bit, which is what keeps it from replacing a read-only settings file.
TEST_F(FaultsTest, SettingsFileReadOnlyAtQuit) {
    MakeUsernet(3);
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 200});
    const Bytes before = ReadBytes(ini_);
    TmuxPane& pane = Start(132, 40).pane();
    ASSERT_TRUE(pane.WaitFor(Line(3))) << pane.Screen();
    ASSERT_EQ(::chmod(ini_.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);

    pane.Keys({"F3"});
    for (const char* line : {"ERROR Line 499", "ERROR Line 415"}) {
        EXPECT_TRUE(pane.WaitFor(line)) << pane.Screen();
        EXPECT_TRUE(pane.Shows("Unable to open ini file.")) << pane.Screen();
        pane.Keys({"Enter"});
        EXPECT_TRUE(pane.WaitGone(line)) << pane.Screen();
    }
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
    ::chmod(dir_.path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(ini_), before);
    EXPECT_EQ(monitor_->TerminalProblem(), "");
}

TEST_F(FaultsTest, TerminateAndHangUpSaveThePlacementAndRestoreTheTerminal) {
    MakeUsernet(3);
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        fs::remove(dir_.File("status"));
        WriteSettingsFile(dir_.path(), usernet_, 100, {16, 100, 400, 150});
        TmuxPane& pane = Start(132, 40).pane();
        ASSERT_TRUE(pane.WaitFor("Node 3: In DOOR")) << pane.Screen();  // a narrow frame
        // Another placement on disk: the save must write the frame's own.
        WriteSettingsFile(dir_.path(), usernet_, 100, {1, 2, 300, 300});
        const pid_t pid = monitor_->ProgramPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, signal), 0);
        EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
        EXPECT_EQ(monitor_->TerminalProblem(), "");
        const SWP placement = ReadSettingsRecord(ini_).placement;
        EXPECT_EQ(placement.x, 16);
        EXPECT_EQ(placement.y, 100);
        EXPECT_EQ(placement.cx, 400);
        EXPECT_EQ(placement.cy, 150);
        EXPECT_EQ(fs::file_size(ini_), kSettingsRecordSize);
    }
}

// Every signal whose default action ends the process: the terminal's modes
// and screen are restored before it ends, and it ends as that signal ends it.
TEST_F(FaultsTest, SignalsThatEndTheProcessRestoreTheTerminalFirst) {
    MakeUsernet(2);
    const std::vector<int> signals = {SIGUSR1,   SIGUSR2, SIGALRM,  SIGPIPE,      SIGXCPU,
                                      SIGVTALRM, SIGPROF, SIGSYS,   SIGTRAP,      SIGPWR,
                                      SIGSTKFLT, SIGPOLL, SIGRTMIN, SIGRTMIN + 7, SIGRTMAX};
    for (int signal : signals) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        fs::remove(dir_.File("status"));
        WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 200});
        TmuxPane& pane = Start(132, 40).pane();
        ASSERT_TRUE(pane.WaitFor(Line(2))) << pane.Screen();
        const pid_t pid = monitor_->ProgramPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, signal), 0);
        EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(128 + signal));
        EXPECT_EQ(monitor_->TerminalProblem(), "");
    }
}

// Every read of the file slowed past the interval (a slow network share), so
// that every tick is overdue by the time the last one ends: keys and signals
// are still answered, and the screen still drawn.
TEST_F(FaultsTest, SlowFileLeavesKeysAndSignalsAnswered) {
    ASSERT_TRUE(StraceWorks()) << "strace cannot trace here";
    MakeUsernet(4);
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 200});
    TmuxPane& pane = Start(132, 40,
                           {"env", "ASAN_OPTIONS=detect_leaks=0", STRACE_PATH, "-o", "/dev/null",
                            "-e", "trace=pread64", "-e", "inject=pread64:delay_exit=150000"})
                         .pane();
    ASSERT_TRUE(pane.WaitFor(Line(4), 20)) << pane.Screen();
    pane.Keys({"M-s"});
    ASSERT_TRUE(pane.WaitFor("Korvane/2 Settings")) << pane.Screen();
    pane.Keys({"Escape"});
    ASSERT_TRUE(pane.WaitGone("Korvane/2 Settings")) << pane.Screen();
    RunSim({"set", usernet_, "--node", "2", "--status", "D", "--name", "SLOW BUT SHOWN", "--time",
            "01:02:03"});
    ASSERT_TRUE(pane.WaitFor(Line(2, "SLOW BUT SHOWN"))) << pane.Screen();
    const std::vector<pid_t> traced = ChildrenOf(monitor_->ProgramPid());  // strace's child
    ASSERT_EQ(traced.size(), 1u);
    ASSERT_EQ(::kill(traced.front(), SIGTERM), 0);
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
    EXPECT_EQ(monitor_->TerminalProblem(), "");
}

// Settings saved again and again, each time with another interval, and the
// program killed at some moment among them: the file is always one whole
// record, the one before or the one after.
TEST_F(FaultsTest, KilledWhileSavingLeavesOneWholeRecord) {
    MakeUsernet(2);
    std::mt19937 random(11);
    unsigned saves = 0, leftovers = 0;
    ASSERT_TRUE(StraceWorks()) << "strace cannot trace here";
    const int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(dir_.File("status"));
        WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 200});
        // Traced only to count the saves that were done.
        const std::string trace = dir_.File("saves.trace");
        const std::vector<std::string> counter = {
            "env", "ASAN_OPTIONS=detect_leaks=0",     STRACE_PATH,
            "-e",  "trace=rename,renameat,renameat2", "-o",
            trace};
        TmuxPane& pane = Start(132, 40, counter).pane();
        ASSERT_TRUE(pane.WaitFor(Line(2))) << pane.Screen();
        for (int save = 0; save < 40; ++save) {
            // Alt+S, the interval field, a new value, OK.
            pane.Keys({"M-s", "Tab", "End"});
            pane.Tmux({"send-keys", "-t", "k", "-N", "6", "BSpace"});
            pane.Type(std::to_string(200 + save % 2 * 100));
            pane.Keys({"Enter"});
        }
        Pause(std::uniform_real_distribution<double>(0.2, 1.5)(random));
        const pid_t pid = monitor_->ProgramPid();
        const std::vector<pid_t> program = ChildrenOf(pid);
        ASSERT_EQ(program.size(), 1u);
        ASSERT_EQ(::kill(program[0], SIGKILL), 0);
        EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(128 + SIGKILL));

        ASSERT_EQ(fs::file_size(ini_), kSettingsRecordSize);
        const SettingsRecord record = ReadSettingsRecord(ini_);
        EXPECT_EQ(std::string(record.usernetPath), usernet_);
        EXPECT_TRUE(record.interval == 100 || record.interval == 200 || record.interval == 300)
            << record.interval;
        EXPECT_EQ(record.priority, 0);
        EXPECT_EQ(record.placement.cx, 800);
        for (const Syscall& call : ReadSyscallTrace(trace)) {
            saves += call.name.rfind("rename", 0) == 0 && call.result == 0;
        }
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            leftovers += entry.path().filename().string().rfind(".korvane2.ini.", 0) == 0;
        }
        monitor_.reset();
    }
    std::cout << kRounds << " kills among " << saves << " completed saves; " << leftovers
              << " temporary files left behind\n";
    EXPECT_GT(saves, 0u);
}

// A write cut short by the file-size limit: the old record put back, the
// message, then the program goes on (the limit would kill a program that lets
// SIGXFSZ take its course).
TEST_F(FaultsTest, ShortWriteIsReportedAndTheProgramGoesOn) {
    MakeUsernet(8);
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 240});
    // Node 6 spans bytes 953 to 1141: the first 71 go in, the rest are refused.
    TmuxPane& pane = Start(132, 40, {"prlimit", "--fsize=1024:1024"}).pane();
    ASSERT_TRUE(pane.WaitFor(Line(8))) << pane.Screen();
    const Bytes before = ReadBytes(usernet_);
    pane.Tmux({"send-keys", "-t", "k", "-N", "6", "Down"});
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitFor("Korvane/2 Node Edit")) << pane.Screen();
    pane.Type("x");
    pane.Keys({"Enter"});
    pane.WaitUntil(
        [&](const std::string& s) {
            return s.find("Error updating file!") != s.npos ||
                   WaitForFile(dir_.path() / "status", 0);
        },
        10);
    if (const auto status = monitor_->WaitExit(0)) {
        FAIL() << "instead of reporting the short write, the program ended with status " << *status
               << (*status == 128 + SIGXFSZ ? " (killed by SIGXFSZ)" : "")
               << "; terminal: " << monitor_->TerminalProblem();
    }
    EXPECT_TRUE(pane.Shows("Error updating file!")) << pane.Screen();
    EXPECT_TRUE(pane.Shows("ERROR Line 1151")) << pane.Screen();
    // The 71 bytes that went in were put back: node 6 is its old self.
    EXPECT_EQ(ReadBytes(usernet_), before);
    pane.Keys({"Enter"});
    EXPECT_TRUE(pane.WaitGone("Korvane/2 Node Edit")) << pane.Screen();
    pane.Keys({"F3"});
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
    EXPECT_EQ(monitor_->TerminalProblem(), "");
}

// The trail file at the file-size limit while the usernet file is well under
// it: every record is still written, and the trail's failure is told once in
// a box, not left to a system log that may not be there; the next write that
// misses the trail says nothing more.
TEST_F(FaultsTest, TrailFileThatTakesNoMoreLinesIsToldOnce) {
    MakeUsernet(8);
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 240});
    const std::string filler = "{\"filler\":true}\n";
    std::string text;
    while (text.size() < 8192) text += filler;
    WriteBytes(dir_.File("trail.json"), Bytes(text.begin(), text.end()));
    const std::string limit = std::to_string(text.size());
    TmuxPane& pane =
        Start(132, 40,
              {"/bin/sh", "-c",
               "exec prlimit --fsize=" + limit + ":" + limit + " \"$0\" --trail trail.json"})
            .pane();
    ASSERT_TRUE(pane.WaitFor(Line(8))) << pane.Screen();
    pane.Keys({"Down", "Down"});
    pane.Type("r");
    ASSERT_TRUE(pane.WaitFor("Recycle node 2 (CALLER 2)?")) << pane.Screen();
    pane.Type("y");  // Yes: No is the default
    ASSERT_TRUE(pane.WaitFor("Unable to write the trail file")) << pane.Screen();
    EXPECT_TRUE(pane.Shows("(File too large).")) << pane.Screen();
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitFor("Node 2: DOS Recycle Pend")) << pane.Screen();
    EXPECT_FALSE(pane.Shows("Unable to write the trail file")) << pane.Screen();

    pane.Keys({"Down"});
    pane.Type("o");
    ASSERT_TRUE(pane.WaitFor("Take node 3 (CALLER 3) offline?")) << pane.Screen();
    pane.Type("y");
    ASSERT_TRUE(pane.WaitFor("Node 3: Node Offline")) << pane.Screen();
    EXPECT_FALSE(pane.Shows("Unable to write the trail file")) << pane.Screen();
    pane.Keys({"F3"});
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
    EXPECT_EQ(monitor_->TerminalProblem(), "");
    const Bytes after = ReadBytes(usernet_);
    EXPECT_EQ(after[RecordOffset(8, 2)], 'R');
    EXPECT_EQ(after[RecordOffset(8, 3)], '0');
    EXPECT_EQ(ReadBytes(dir_.File("trail.json")).size(), text.size());
}

// A settings file from anywhere: the frame's placement at the ends of its
// range, the longest interval, the lowest priority.
TEST_F(FaultsTest, HostileSettingsStartAndQuit) {
    MakeUsernet(3);
    RunSim({"settings", ini_, "--usernet", usernet_, "--interval", std::to_string(INT_MAX),
            "--priority", std::to_string(INT_MIN), "--x", std::to_string(INT_MAX), "--y",
            std::to_string(INT_MIN), "--cx", std::to_string(INT_MAX), "--cy",
            std::to_string(INT_MAX)});
    TmuxPane& pane = Start(132, 40).pane();
    ASSERT_TRUE(pane.WaitFor("Korvane/2 v1.12")) << pane.Screen();
    Pause(1);
    EXPECT_FALSE(WaitForFile(dir_.path() / "status", 0)) << "ended by itself";
    pane.Keys({"F3"});
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
    EXPECT_EQ(monitor_->TerminalProblem(), "");
}

TEST_F(FaultsTest, TinyAndHugeTerminals) {
    MakeUsernet(4);
    struct Size {
        int cols, rows;
    };
    for (const Size size : {Size{20, 5}, Size{300, 100}}) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        fs::remove(dir_.File("status"));
        WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 200});
        TmuxPane& pane = Start(size.cols, size.rows).pane();
        ASSERT_TRUE(
            pane.WaitUntil([](const std::string& s) { return s.find("Korv") != s.npos; }, 10))
            << pane.Screen();
        Pause(1);
        EXPECT_FALSE(WaitForFile(dir_.path() / "status", 0)) << "ended by itself";
        if (size.cols >= 100) {
            std::string why;
            const auto frame = WholeFrame(pane.Rows(), why);
            ASSERT_TRUE(frame) << why << "\n" << pane.Screen();
            EXPECT_EQ(frame->lines, 4u) << pane.Screen();
        }
        pane.Keys({"F3"});
        EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
        EXPECT_EQ(monitor_->TerminalProblem(), "");
    }
}

TEST_F(FaultsTest, ResizedTwoHundredTimesInFiveSeconds) {
    MakeUsernet(4);
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 200});
    TmuxPane& pane = Start(132, 40).pane();
    ASSERT_TRUE(pane.WaitFor(Line(4))) << pane.Screen();
    std::mt19937 random(3);
    std::uniform_int_distribution<int> cols(20, 300), rows(5, 100);
    for (int i = 0; i < 200; ++i) {
        pane.Resize(cols(random), rows(random));
        Pause(0.025);
    }
    pane.Resize(132, 40);
    std::string why;
    EXPECT_TRUE(pane.WaitUntil(
        [&](const std::string&) {
            const auto frame = WholeFrame(pane.Rows(), why);
            return frame && frame->lines > 0;
        },
        5))
        << why << "\n"
        << pane.Screen();
    // Still polling: node 1 going offline shows in the ninth column of its line,
    // which even a frame squeezed by the storm has room for.
    RunSim({"set", usernet_, "--node", "1", "--status", "0", "--time", "01:02:03"});
    EXPECT_TRUE(pane.WaitFor("Node 1: N", 5)) << "the list stopped refreshing\n" << pane.Screen();
    pane.Keys({"F3"});
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
    EXPECT_EQ(monitor_->TerminalProblem(), "");
}

// A terminal made smaller than the frame clips it; made large again, it shows
// the frame as it was, with all its lines.
TEST_F(FaultsTest, FrameKeepsItsSizeThroughATinyTerminal) {
    MakeUsernet(4);
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 800, 200});
    TmuxPane& pane = Start(132, 40).pane();
    ASSERT_TRUE(pane.WaitFor(Line(4))) << pane.Screen();
    std::string why;
    const auto before = WholeFrame(pane.Rows(), why);
    ASSERT_TRUE(before) << why;
    pane.Resize(20, 3);
    Pause(0.5);
    pane.Resize(132, 40);
    Pause(0.5);
    const auto after = WholeFrame(pane.Rows(), why);
    ASSERT_TRUE(after) << why << "\n" << pane.Screen();
    EXPECT_EQ(after->right - after->left, before->right - before->left) << pane.Screen();
    EXPECT_EQ(after->bottom - after->top, before->bottom - before->top) << pane.Screen();
    EXPECT_EQ(after->lines, 4u) << pane.Screen();
    pane.Keys({"F3"});
    EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));
}

}  // namespace
