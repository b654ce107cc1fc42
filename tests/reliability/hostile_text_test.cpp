// Callers type what they like, and a node stores it. A record whose texts hold
// terminal controls (a CSI that clears the screen, OSCs that set the title and
// write the clipboard, C1 bytes, a lone trailing ESC) must reach the terminal
// as CP437 glyphs: the screen around them, the pane's title and the clipboard
// stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/cp437.h"
#include "support/file_bytes.h"
#include "support/monitor_session.h"
#include "support/program_files.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"

namespace {

struct HostileField {
    const char* option;
    std::string bytes;
};

const std::vector<HostileField> kFields = {
    {"--name", "\x1b[2J\x1b[H\x1b[3J"},
    {"--city", "\x1b]0;pwned\x07"},
    {"--operation", "\x1b]52;c;cHduZWQ=\x07\x1b]2;pwned\x1b\\"},
    {"--message",
     "\x9b"
     "2J\x9d"
     "2;pwned\x9c\x90q\x9c\x85\x8d\x08\x0d\x0a\x09\x7f\x1b"},
};

const char* kTitleBefore = "title before";

std::string SetTitleCommand() {
    return std::string("printf '\\033]2;") + kTitleBefore + "\\007'; ";
}

// The line the list shows for node 1 holding kFields with status A.
std::string HostileLine() {
    std::string line = "Node 1: Available (Chat)";
    for (const HostileField& field : kFields) line += ", " + Cp437ToUtf8(field.bytes);
    return line;
}

void StoreHostileRecord(const std::string& usernet) {
    // Code page 437 bytes, C1 controls among them, stored as they are.
    std::vector<std::string> args = {"set", usernet, "--node", "1", "--status", "A", "--raw"};
    for (const HostileField& field : kFields) {
        args.push_back(field.option);
        args.push_back(field.bytes);
    }
    RunSim(args);
}

// Every row but `except` is the same on both screens.
void ExpectSameRowsBut(const std::vector<std::string>& before,
                       const std::vector<std::string>& after, int except) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t row = 0; row < before.size(); ++row) {
        if (static_cast<int>(row) == except) continue;
        EXPECT_EQ(after[row], before[row]) << "row " << row;
    }
}

class HostileTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(TmuxPane::Available()) << "tmux is not installed (scripts/deps installs it)";
        RunSim({"create", usernet_, "--nodes", "4"});
    }

    TempDir dir_;
    std::string usernet_ = dir_.File("usernet.dat");
};

// The same bytes written raw do change this terminal's title and clipboard, so
// the checks below would see them if they got through.
TEST_F(HostileTextTest, RawBytesWouldReachThisTerminal) {
    std::string raw;
    for (const HostileField& field : kFields) raw += field.bytes;
    WriteBytes(dir_.File("raw.bin"), std::vector<unsigned char>(raw.begin(), raw.end()));
    TmuxPane pane(132, 40, dir_.path(), SetTitleCommand() + "cat raw.bin; sleep 600");
    EXPECT_TRUE(pane.WaitUntil([&](const std::string&) { return pane.Title() == "pwned"; }, 5))
        << pane.Title();
    EXPECT_NE(pane.Buffers(), "");
}

TEST_F(HostileTextTest, StatusToolPrintsGlyphs) {
    StoreHostileRecord(usernet_);
    TmuxPane pane(132, 40, dir_.path(),
                  SetTitleCommand() + "echo TOP-MARKER; '" + KORVANE2_STATUS_PATH +
                      "' usernet.dat; echo BOTTOM-MARKER; sleep 600");
    ASSERT_TRUE(pane.WaitFor("BOTTOM-MARKER", 5)) << pane.Screen();
    const std::vector<std::string> rows = pane.Rows();
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0], "TOP-MARKER");
    EXPECT_EQ(rows[1], HostileLine());
    EXPECT_EQ(rows[2], "Node 2: NoCaller (clear), , , No Operation Logged, No Message");
    EXPECT_EQ(rows[5], "BOTTOM-MARKER");
    EXPECT_EQ(pane.Title(), kTitleBefore);
    EXPECT_EQ(pane.Buffers(), "");
}

// In the list, as a node writes the record under a running monitor, and in
// the Node Edit dialog's fields.
TEST_F(HostileTextTest, MonitorShowsGlyphsInTheListAndInNodeEdit) {
    RunSim({"set", usernet_, "--node", "1", "--status", "A", "--name", "ANN LEE"});
    WriteSettingsFile(dir_.path(), usernet_, 100, {0, 0, 132 * 8, 24 * 16});
    MonitorSession monitor(dir_.path(), 132, 40);
    TmuxPane& pane = monitor.pane();
    ASSERT_TRUE(pane.WaitFor("Node 1: Available (Chat), ANN LEE")) << pane.Screen();
    ASSERT_TRUE(pane.WaitFor("Node 4: NoCaller")) << pane.Screen();
    const std::vector<std::string> before = pane.Rows();
    const std::string title = pane.Title();
    EXPECT_EQ(title, "Korvane/2 v1.12");  // the program's own, from its frame

    StoreHostileRecord(usernet_);
    ASSERT_TRUE(pane.WaitFor(HostileLine(), 5)) << pane.Screen();
    const std::vector<std::string> after = pane.Rows();
    ExpectSameRowsBut(before, after, RowOf(pane.Screen(), "Node 1: "));
    EXPECT_EQ(pane.Title(), title);
    EXPECT_EQ(pane.Buffers(), "");

    pane.Keys({"Down", "Enter"});
    ASSERT_TRUE(pane.WaitFor("Korvane/2 Node Edit")) << pane.Screen();
    const std::string dialog = pane.Screen();
    // Each text as its first glyphs: the fields may be narrower than the texts.
    for (const HostileField& field : kFields) {
        const std::string glyphs = Cp437ToUtf8(field.bytes.substr(0, 8));
        EXPECT_NE(dialog.find(glyphs), std::string::npos) << field.option << "\n" << dialog;
    }
    EXPECT_EQ(pane.Title(), title);
    EXPECT_EQ(pane.Buffers(), "");

    pane.Keys({"Escape"});
    ASSERT_TRUE(pane.WaitGone("Korvane/2 Node Edit")) << pane.Screen();
    pane.Keys({"F3"});
    EXPECT_EQ(monitor.WaitExit(), std::optional<int>(0));
    EXPECT_EQ(monitor.TerminalProblem(), "");
}

}  // namespace
