// The frame's menu bar and accelerator table.
#include <string>

#include "support/recorder.h"
#include "support/test_templates.h"
#include "support/win_test.h"

namespace {

using win::HeadlessDisplay;
using win::Key;

// One id ties the pieces together: the menu template and the accelerator table are both registered
// under it, and WinCreateStdWindow is given it as the frame's resource id.
constexpr ULONG kMenuId = 77;

// The tilde marks the letter that chooses an item, and the text after the tab is only a label.
// Alt+S is shown for Settings, for instance, but kAccels has no entry for it.
constexpr MENUITEMTEMPLATE kOptions[] = {
    {"~Settings\tAlt+S", 300, MIS_TEXT, 0}, {"~Quit\tAlt+X", 14, MIS_TEXT, 0},
    {"~Help\tAlt+H", 100, MIS_TEXT, 0},     {"", 0, MIS_SEPARATOR, MIA_DISABLED},
    {"~About\tAlt+A", 200, MIS_TEXT, 0},
};
constexpr MENUITEMTEMPLATE kView[] = {{"~Refresh\tF5", 400, MIS_TEXT, 0}};
constexpr MENUITEMTEMPLATE kBar[] = {
    {"~Options", 15, MIS_TEXT | MIS_SUBMENU, 0, kOptions},
    {"~View", 16, MIS_TEXT | MIS_SUBMENU, 0, kView},
};
// A character entry matches one exact character, so each letter is listed in both cases. F3 is a
// virtual key and gives the same command as Alt+X, 14.
constexpr ACCEL kAccels[] = {
    {AF_CHAR | AF_ALT, 'a', 200}, {AF_CHAR | AF_ALT, 'A', 200}, {AF_CHAR | AF_ALT, 'x', 14},
    {AF_CHAR | AF_ALT, 'X', 14},  {AF_VIRTUALKEY, VK_F3, 14},
};
constexpr MENUTEMPLATE kMenu = {kMenuId, kBar};
constexpr ACCELTABLE kAccelTable = {kMenuId, kAccels};

// The defaulted comparison lets a test check a whole list of commands, with their order and
// sources, in one EXPECT_EQ.
struct Command {
    USHORT id;
    USHORT source;
    bool operator==(const Command&) const = default;
};

class MenuTest : public WinTest {
  protected:
    void SetUp() override {
        Start(80, 25);
        ResetRecorder(hab_);
        RegisterTestTemplates();
        // The menu and the table must be registered before the frame is created, since creation
        // refers to them by id.
        WinRegisterMenuTemplate(kMenu);
        WinRegisterAccelTable(kAccelTable);
        ULONG flags =
            FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_ACCELTABLE | FCF_SIZEBORDER | FCF_TASKLIST;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kRecordingClass, "Menus", 0,
                                    NULLHANDLE, kMenuId, &client_);
        ASSERT_NE(frame_, NULLHANDLE);
        // The frame has to be shown and active, or the keys the tests type would not go to it.
        WinSetWindowPos(frame_, NULLHANDLE, 0, 8 * 16, 60 * 6, 16 * 16,
                        SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        win::RunUntilIdle();
        // Creating and showing the frame has already sent messages to the recording client. They
        // are dropped so that a test counts only what its own input causes.
        Log().clear();
    }
    // Reduces the recorded WM_COMMAND messages to the low words of mp1 (the command) and mp2 (its
    // source), oldest first, and checks on the way that each went to the client. EXPECT is used
    // because an ASSERT cannot stand in a function that returns a value.
    std::vector<Command> Commands() const {
        std::vector<Command> out;
        for (const Recorded& r : LogOf(WM_COMMAND)) {
            EXPECT_EQ(r.hwnd, client_);
            out.push_back({SHORT1FROMMP(r.mp1), SHORT1FROMMP(r.mp2)});
        }
        return out;
    }
    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
};

TEST_F(MenuTest, AcceleratorsTakeAltLettersOfEitherCaseAndFunctionKeys) {
    D().TypeChar(U'x', true);
    D().TypeChar(U'X', true);
    D().TypeChar(U'A', true);
    D().PressKey(Key::F3);
    D().TypeChar(U'x');  // no Alt: an ordinary character
    win::RunUntilIdle();
    EXPECT_EQ(Commands(), (std::vector<Command>{{14, CMDSRC_ACCELERATOR},
                                                {14, CMDSRC_ACCELERATOR},
                                                {200, CMDSRC_ACCELERATOR},
                                                {14, CMDSRC_ACCELERATOR}}));
    // The four accelerator keys became commands and left no WM_CHAR behind; only the plain x did.
    // This is an ASSERT because the next line indexes the first entry.
    ASSERT_EQ(LogOf(WM_CHAR).size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(LogOf(WM_CHAR)[0].mp2), 'x');
}

TEST_F(MenuTest, AltAndAMnemonicOpenTheMenuAndALetterChoosesAnItem) {
    D().TypeChar(U'o', true);  // no accelerator has Alt+O
    win::RunUntilIdle();
    EXPECT_TRUE(win::MenuIsOpen());
    int row = 0;
    int settingsCol = 0;
    int accelCol = 0;
    int separatorCol = 0;
    ASSERT_TRUE(D().Find("Settings", &row, &settingsCol));
    ASSERT_TRUE(D().Find("Alt+S", nullptr, &accelCol));
    int aboutRow = 0;
    ASSERT_TRUE(D().Find("About", &aboutRow));
    ASSERT_TRUE(D().Find("├", nullptr, &separatorCol));
    // The accelerator text ends by the right border: "Alt+S│" and "Alt+A│".
    EXPECT_TRUE(D().Shows("Alt+S │"));
    EXPECT_TRUE(D().Shows("Alt+A │"));
    // The tab in the item's text splits it into two columns, with the key's name to the right.
    EXPECT_LT(settingsCol, accelCol);
    EXPECT_EQ(aboutRow, row + 4);  // after Quit, Help and the separator
    // While the menu is open a bare letter is enough, in lower case too. Quit gives 14 just as
    // Alt+X does, but with the menu as its source.
    D().TypeChar(U'q');
    win::RunUntilIdle();
    EXPECT_FALSE(win::MenuIsOpen());
    // The screen must also be restored where the menu stood, not only the menu's state.
    EXPECT_FALSE(D().Shows("Alt+S"));
    EXPECT_EQ(Commands(), (std::vector<Command>{{14, CMDSRC_MENU}}));
}

TEST_F(MenuTest, F10AndTheArrowsWalkTheMenuSkippingTheSeparator) {
    struct Case {
        std::vector<Key> keys;
        std::vector<Command> expected;
    };
    // Down from the bar opens the menu on its first item, so F10, Down, Down, Enter gives Quit,
    // 14. Up from Settings wraps to About, 200, and one more Up passes the separator to Help, 100.
    // Right changes to View whether the menu is open or not.
    const Case cases[] = {
        {{Key::F10, Key::Enter, Key::Enter}, {{300, CMDSRC_MENU}}},
        {{Key::F10, Key::Down, Key::Down, Key::Enter}, {{14, CMDSRC_MENU}}},
        {{Key::F10, Key::Down, Key::Up, Key::Enter}, {{200, CMDSRC_MENU}}},
        {{Key::F10, Key::Down, Key::Up, Key::Up, Key::Enter}, {{100, CMDSRC_MENU}}},
        {{Key::F10, Key::Down, Key::Down, Key::Down, Key::Down, Key::Enter}, {{200, CMDSRC_MENU}}},
        {{Key::F10, Key::Right, Key::Enter, Key::Enter}, {{400, CMDSRC_MENU}}},
        {{Key::F10, Key::Enter, Key::Right, Key::Enter}, {{400, CMDSRC_MENU}}},
        {{Key::F10, Key::Enter, Key::Escape, Key::Escape}, {}},
        {{Key::F10, Key::F10}, {}},
    };
    for (const Case& c : cases) {
        // The cases share one frame and one log, so each starts with an empty log and must leave
        // the menu closed for the next F10.
        Log().clear();
        for (Key key : c.keys) D().PressKey(key);
        win::RunUntilIdle();
        EXPECT_EQ(Commands(), c.expected) << c.keys.size() << " keys";
        EXPECT_FALSE(win::MenuIsOpen());
    }
}

TEST_F(MenuTest, ClicksOpenTheMenuAndChooseAnItem) {
    int row = 0;
    int col = 0;
    ASSERT_TRUE(D().Find("Options", &row, &col));
    D().Click(row, col);
    win::RunUntilIdle();
    ASSERT_TRUE(D().Find("Help", &row, &col));
    D().Click(row, col + 1);
    win::RunUntilIdle();
    EXPECT_EQ(Commands(), (std::vector<Command>{{100, CMDSRC_MENU}}));

    // A click elsewhere closes the menu and does nothing else.
    ASSERT_TRUE(D().Find("Options", &row, &col));
    D().Click(row, col);
    // Ten rows down and forty columns to the right is well outside the open menu.
    D().Click(row + 10, col + 40);
    win::RunUntilIdle();
    EXPECT_FALSE(win::MenuIsOpen());
    // The log was not cleared, so the one command is still Help's from the first half.
    EXPECT_EQ(Commands().size(), 1u);
    // The click that closes the menu is used up by it and is not passed on to the window below.
    EXPECT_TRUE(LogOf(WM_BUTTON1DOWN).empty());
}

TEST_F(MenuTest, NeitherAcceleratorsNorTheMenuReachAFrameUnderADialog) {
    // WinDlgBox does not return until the dialog ends, so the input is queued beforehand as steps
    // that run while the dialog is up.
    D().Then([](HeadlessDisplay& d) {
        d.TypeChar(U'x', true);
        d.PressKey(Key::F3);
        d.PressKey(Key::F10);
    });
    D().Then([](HeadlessDisplay& d) {
        EXPECT_FALSE(win::MenuIsOpen());
        // Ends the dialog, which lets WinDlgBox return.
        d.PressKey(Key::Escape);
    });
    WinDlgBox(HWND_DESKTOP, client_, RecordingDialogProc, NULLHANDLE, kFormDialogId, nullptr);
    // Had Alt+X or F3 reached the frame, there would be further commands with id 14 here.
    EXPECT_TRUE(LogOf(WM_COMMAND).size() == 1u);  // the dialog's own Cancel
    EXPECT_NE(LogOf(WM_COMMAND)[0].hwnd, client_);
}

TEST_F(MenuTest, TheSystemMenuClosesTheFrame) {
    D().TypeChar(U' ', true);  // Alt+Space
    win::RunUntilIdle();
    EXPECT_TRUE(D().Shows("Maximize"));
    // The letter chooses Close, which shows up as a single WM_CLOSE in the log.
    D().TypeChar(U'c');
    win::RunUntilIdle();
    EXPECT_EQ(LogOf(WM_CLOSE).size(), 1u);
}

}  // namespace

namespace {

// A note at the right of the menu bar, cut to the room the items leave; a
// greyed command is skipped by the arrows and chooses nothing.
TEST_F(MenuTest, ANoteInTheBarAndAGreyedItem) {
    WinSetMenuBarNote(frame_, "watch only");
    win::RunUntilIdle();
    int row = 0;
    int col = 0;
    ASSERT_TRUE(D().Find("watch only", &row, &col)) << D().Text();
    EXPECT_TRUE(D().Line(row).find("Options") != std::string::npos);
    // 200 characters are more than the 80 columns of the screen, so the note has to be cut.
    WinSetMenuBarNote(frame_, std::string(200, 'n').c_str());
    win::RunUntilIdle();
    EXPECT_TRUE(D().Shows("Options  View")) << D().Text();  // never over an item
    WinSetMenuBarNote(frame_, "");
    win::RunUntilIdle();
    EXPECT_FALSE(D().Shows("nnn"));

    WinEnableMenuItem(frame_, 300, FALSE);
    D().TypeChar(U'o', true);
    D().TypeChar(U's');  // Settings' letter: greyed, nothing chosen
    D().PressKey(Key::Escape);
    win::RunUntilIdle();
    EXPECT_TRUE(Commands().empty());
    // The same two keys now choose Settings, which shows that the empty result above came from the
    // greying.
    WinEnableMenuItem(frame_, 300, TRUE);
    D().TypeChar(U'o', true);
    D().TypeChar(U's');
    win::RunUntilIdle();
    EXPECT_EQ(Commands(), (std::vector<Command>{{300, CMDSRC_MENU}}));
}

}  // namespace
