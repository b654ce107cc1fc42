// Start-up, the main window and quitting, driven through the real window
// procedures on the headless screen.
#include <sys/stat.h>

#include "app/app_state.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "settings/settings_file.h"
#include "support/file_bytes.h"

using win::Key;

namespace {

// Expected frame position for a node count. Eight more nodes make the frame 96 pixels higher, 12 a
// node, and lower y by the same 96, so y + cy stays 359 in both cases.
struct FirstRunCase {
    unsigned nodes;
    LONG y, cy;
};

class FirstRunTest : public ProgramTest, public ::testing::WithParamInterface<FirstRunCase> {};

// 128 columns of 8 pixels: a 1024-pixel screen.
TEST_P(FirstRunTest, AsksForSettingsThenPlacesTheFrameFromTheNodeCount) {
    const FirstRunCase c = GetParam();
    Screen(128, 40);
    const std::string path = MakeUsernet(c.nodes);
    // No settings file has been made, which is what brings up the dialog at the start, with 1000
    // as the default interval.
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
        EXPECT_TRUE(d.Shows("1000"));
        d.TypeText(path);
        d.PressKey(Key::Enter);
    });
    Step([&](win::HeadlessDisplay& d) {
        const SWP swp = FramePosition();
        EXPECT_EQ(swp.x, 1);
        EXPECT_EQ(swp.y, c.y);
        EXPECT_EQ(swp.cx, 1018);
        EXPECT_EQ(swp.cy, c.cy);
        // Node 1 has its text without any wait, because the first poll is made as the list is
        // built.
        EXPECT_TRUE(d.Shows("Node 1: NoCaller (clear), , , No Operation Logged, No Message"));
        EXPECT_EQ(d.Title(), "Korvane/2 v1.12");
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
    // The file did not exist before this run, so its size shows that a complete settings record
    // was written. The interval and priority below are the defaults, since only the path was
    // typed.
    EXPECT_EQ(ReadBytes(File(kSettingsFileName)).size(), 698u);
    EXPECT_EQ(std::string(StoredSettings().usernetPath), path);
    EXPECT_EQ(StoredSettings().interval, 1000);
    EXPECT_EQ(StoredSettings().priority, 5);
}

INSTANTIATE_TEST_SUITE_P(Nodes, FirstRunTest,
                         ::testing::Values(FirstRunCase{4, 234, 125}, FirstRunCase{12, 138, 221}));

TEST_F(ProgramTest, FirstRunCancelEndsWithTheFirstRunOpenFailure) {
    // The block runs in a child process, as the fatal stop would otherwise end the test program
    // itself. Only exit code 3 passes; 99 or 98 would mean that Run came back instead.
    EXPECT_EXIT(
        {
            Screen(80, 25);
            Key(Key::Escape);
            ExpectBox("ERROR Line 289");
            ExpectBox("A Critical Error Has Occured");
            std::exit(Run() == 0 ? 99 : 98);  // never reached when FatalStop ends the process
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(ProgramTest, MissingUsernetFileIsFatal) {
    EXPECT_EXIT(
        {
            MakeSettings(File("nowhere.dat"));
            Screen(80, 25);
            ExpectBox("Check your path under settings");
            Step([](win::HeadlessDisplay& d) {
                EXPECT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
                // Escape gives up correcting the path, and only then does the start become fatal;
                // the message before it still leads to the dialog.
                d.PressKey(Key::Escape);
            });
            ExpectBox("Terminating The Process");
            std::exit(Run() == 0 ? 99 : 98);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(ProgramTest, SmallStoredPlacementIsRaisedToTheMinimum) {
    Screen(128, 40);
    // SWP lists the height before the width and y before x, so this is a frame 10 wide and 5 high
    // at x 40, y 300. Only the size is below the minimum; the position must come through
    // unchanged.
    MakeSettings(MakeUsernet(3), 1000, 0, SWP{0, 5, 10, 300, 40, 0, 0, 0, 0});
    Step([](win::HeadlessDisplay& d) {
        const SWP swp = FramePosition();
        EXPECT_EQ(swp.x, 40);
        EXPECT_EQ(swp.y, 300);
        EXPECT_EQ(swp.cx, 50);
        EXPECT_EQ(swp.cy, 20);
        // The raised size is already in the settings in memory while the program runs, not just on
        // the window.
        EXPECT_EQ(g_app.settings.placement.cx, 50);
        EXPECT_EQ(g_app.settings.placement.cy, 20);
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(StoredSettings().placement.cx, 50);
    EXPECT_EQ(StoredSettings().placement.cy, 20);
}

// One way to quit. act is a plain function pointer, so the lambdas given for it cannot capture
// anything.
struct QuitCase {
    const char* name;
    void (*act)(win::HeadlessDisplay&);
};

class QuitTest : public ProgramTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, SavesTheSettingsWithTheFramePosition) {
    Screen(132, 40);
    MakeSettings(MakeUsernet(4), 1000, 0, SWP{0, 200, 700, 300, 24, 0, 0, 0, 0});
    SWP before{};
    Step([&](win::HeadlessDisplay& d) {
        // The position is read before act, because act starts the end of the program and the frame
        // may be gone afterwards.
        before = FramePosition();
        GetParam().act(d);
    });
    EXPECT_EQ(Run(), 0);
    const SWP stored = StoredSettings().placement;
    EXPECT_EQ(stored.x, before.x);
    EXPECT_EQ(stored.y, before.y);
    EXPECT_EQ(stored.cx, before.cx);
    EXPECT_EQ(stored.cy, before.cy);
    // This ties the result to the width loaded from the file; the comparisons above would also
    // hold for a frame that had ignored the stored placement.
    EXPECT_EQ(stored.cx, 700);
}

// Both letter cases of Alt+X are tried because they arrive as different characters. The menu way
// goes through F10, Enter and the item's letter, and Terminate ends the program with no key at
// all.
INSTANTIATE_TEST_SUITE_P(
    Ways, QuitTest,
    ::testing::Values(QuitCase{"F3", [](win::HeadlessDisplay& d) { d.PressKey(Key::F3); }},
                      QuitCase{"AltX", [](win::HeadlessDisplay& d) { d.TypeChar('x', true); }},
                      QuitCase{"AltShiftX", [](win::HeadlessDisplay& d) { d.TypeChar('X', true); }},
                      QuitCase{"OptionsQuit",
                               [](win::HeadlessDisplay& d) {
                                   d.PressKey(Key::F10);
                                   d.PressKey(Key::Enter);
                                   d.TypeChar('q');
                               }},
                      QuitCase{"Terminate", [](win::HeadlessDisplay& d) { d.Terminate(); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgramTest, UnwritableSettingsFileShowsBothMessagesAndStillEnds) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(2));
    // The file is made read-only after MakeSettings has written it and before Run, so loading
    // works and the save on quitting fails.
    ASSERT_EQ(::chmod(File(kSettingsFileName).c_str(), 0444), 0);
    Key(Key::F3);
    // The boxes must come in this order, and each has to be answered before the program goes on.
    // The failed save does not change the exit code, which stays 0.
    ExpectBox("ERROR Line 499");
    ExpectBox("ERROR Line 415");
    EXPECT_EQ(Run(), 0);
}

// After SIGTERM, SIGHUP or a hang-up nobody may be there to answer: the two
// save-failure boxes return at once and the program still ends.
TEST_F(ProgramTest, TerminateWithUnwritableSettingsWaitsForNobody) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(2));
    ASSERT_EQ(::chmod(File(kSettingsFileName).c_str(), 0444), 0);
    Step([](win::HeadlessDisplay& d) { d.Terminate(); });
    // This step is a trap that is not meant to run. If a box does wait, it records the failure and
    // presses Enter, so the test can finish rather than hang on the box.
    Step([](win::HeadlessDisplay& d) {
        ADD_FAILURE() << "a box waited for an answer:\n" << d.Text();
        d.PressKey(Key::Enter);
    });
    EXPECT_EQ(Run(), 0);  // the screen is gone with the window system now
}

TEST_F(ProgramTest, EnterBeforeAnySelectionAsksForOne) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(4));
    // The list starts with no node selected, so Enter has nothing to edit and must bring the
    // message instead of the edit dialog.
    Key(Key::Enter);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Use up/down arrows or mouse to")) << d.Text();
        EXPECT_TRUE(d.Shows("select a node before trying to edit."));
        EXPECT_FALSE(d.Shows("Node Edit"));
        d.PressKey(Key::Enter);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("select a node"));
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(ProgramTest, PollsRoundRobinOnePerTick) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(3), 250);
    std::vector<unsigned> cursors;
    for (int i = 0; i < 5; ++i) {
        // The cursor is read before each wait, so the first value shows the state before any tick.
        // It names the node to poll next: after node 3 it stands at 4, one past the end, and the
        // following tick polls node 1 and leaves 2.
        Step([&](win::HeadlessDisplay&) { cursors.push_back(g_app.pollCursor); });
        Wait(250);
    }
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
    // Node 1 was polled when the list was built; the ticks go on from node 2.
    EXPECT_EQ(cursors, (std::vector<unsigned>{2, 3, 4, 2, 3}));
}

TEST_F(ProgramTest, HelpShowsItsFixedMessage) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(1));
    Step([](win::HeadlessDisplay& d) { d.TypeChar('h', true); });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Online help is not currently available.")) << d.Text();
        EXPECT_TRUE(d.Shows("Please read the printed documentation for further assistance."));
        // Both keys are sent in one step: Enter closes the message box, and F3 then reaches the
        // main window.
        d.PressKey(Key::Enter);
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

}  // namespace

namespace {

// Clears the Settings dialog's path field (it has the focus) and types another.
void RetypePath(win::HeadlessDisplay& d, const std::string& path) {
    // The caret must be at the end first, since Backspace removes only what stands to its left.
    d.PressKey(Key::End);
    // The count must be at least the length of the path in the field, or its beginning would stay
    // in front of the new one.
    for (int i = 0; i < 150; ++i) d.PressKey(Key::Backspace);
    d.TypeText(path);
}

// A stored path that cannot be opened: after its message the Settings dialog
// opens with the stored values, and OK with a path that opens goes on.
TEST_F(ProgramTest, LockedOutPathIsCorrectedInTheSettingsDialog) {
    // 250 differs from the first run's default of 1000, so seeing it in the dialog proves that the
    // stored values were loaded.
    MakeSettings(File("nowhere.dat"), 250, 2);
    const std::string path = MakeUsernet(3);
    Screen(80, 25);
    ExpectBox("Unable to obtain file handle.");
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
        EXPECT_TRUE(d.Shows("nowhere.dat")) << d.Text();
        EXPECT_TRUE(d.Shows("250")) << d.Text();
        RetypePath(d, File("still-nowhere.dat"));
        d.PressKey(Key::Enter);
    });
    ExpectBox("Unable to obtain file handle.");  // and the dialog once more
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("still-nowhere.dat")) << d.Text();
        RetypePath(d, path);
        d.PressKey(Key::Enter);
    });
    // At 250 ms this is four ticks; node 1 is polled as the list is built, and nodes 2 and 3 need
    // two more.
    Wait(1000);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Node 3: NoCaller (clear)")) << d.Text();
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(std::string(StoredSettings().usernetPath), path);
    // Only the path was retyped, so the stored interval must survive both rounds of the dialog.
    EXPECT_EQ(StoredSettings().interval, 250);
}

// The first run's dialog comes back with what was typed until a path opens.
TEST_F(ProgramTest, FirstRunAsksAgainAfterAPathThatCannotBeOpened) {
    const std::string path = MakeUsernet(2);
    Screen(80, 25);
    Step([&](win::HeadlessDisplay& d) {
        d.TypeText(File("typo.dat"));
        d.PressKey(Key::Enter);
    });
    ExpectBox("Unable to obtain file handle.");
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
        EXPECT_TRUE(d.Shows("typo.dat")) << d.Text();
        // The rejected path is still in the field, so it has to be cleared here, unlike on the
        // first showing.
        RetypePath(d, path);
        d.PressKey(Key::Enter);
    });
    Wait(3000);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Node 2: NoCaller (clear)")) << d.Text();
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(std::string(StoredSettings().usernetPath), path);
}

// In the running program a new path takes effect at the next start; one that
// cannot be opened is kept, and the sysop is told at once.
TEST_F(ProgramTest, NewPathThatCannotBeOpenedIsReportedAndKept) {
    const std::string path = MakeUsernet(2);
    MakeSettings(path);
    Screen(80, 25);
    // At one node a second this fills both lines, so the program is known to be running on the
    // good path before it is changed.
    Wait(3000);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Node 2: NoCaller (clear)")) << d.Text();
        d.TypeChar(U's', true);
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
        RetypePath(d, File("typo.dat"));
        d.PressKey(Key::Enter);
    });
    ExpectBox("The new usernet path cannot be opened.");
    // Unlike at the start, the dialog does not come back after the message: the program goes on
    // with the file it already has open.
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("Korvane/2 Settings")) << d.Text();
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
    // The path is saved although it did not open, so the next start will try it.
    EXPECT_EQ(std::string(StoredSettings().usernetPath), File("typo.dat"));
}

}  // namespace
