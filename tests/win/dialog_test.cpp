// Dialogs from templates: the keyboard interface, the fields, the buttons.
#include <string>
#include <vector>

#include "support/recorder.h"
#include "support/test_templates.h"
#include "support/win_test.h"

namespace {

using win::HeadlessDisplay;
using win::Key;

// Opens a form dialog through WinDlgBox on a headless display and checks what keys, typed text,
// mnemonics and clicks do to it. WinDlgBox returns only when the dialog ends, so a test first
// queues its steps with D().Then, and these press, look and at last dismiss the dialog while Run()
// waits inside the call. That is why each list of steps ends with a key or click that closes the
// dialog; without it Run() would not come back. Text() and Checked() look the dialog up as the
// active modal window, so they belong inside a step.
class DialogTest : public WinTest {
  protected:
    void SetUp() override {
        Start();
        ResetRecorder(hab_);
        RegisterTestTemplates();
    }
    ULONG Run() {
        return WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDialogProc, NULLHANDLE, kFormDialogId,
                         nullptr);
    }
    static ULONG FocusId() { return WinQueryWindowId(WinQueryFocus(HWND_DESKTOP)); }
    // WinDlgBox hands back no handle while it runs, so the dialog is looked up here. The buffer
    // has room for the 149-character path typed below and its closing null.
    static std::string Text(ULONG id) {
        char buffer[300] = {};
        WinQueryDlgItemText(win::ActiveModalWindow(), id, sizeof buffer, buffer);
        return buffer;
    }
    static bool Checked(ULONG id) {
        return WinSendDlgItemMsg(win::ActiveModalWindow(), id, BM_QUERYCHECK, 0, 0) != 0;
    }
    // Presses the keys one step each and notes the focus after each.
    std::vector<ULONG> FocusAfter(std::vector<Key> keys) {
        // The queued steps run later, inside Run(), and share ownership of the list they fill.
        // Reading the focus in a step of its own lets the dialog handle the key first.
        auto seen = std::make_shared<std::vector<ULONG>>();
        for (Key key : keys) {
            D().Then([key](HeadlessDisplay& d) { d.PressKey(key); });
            D().Then([seen](HeadlessDisplay&) { seen->push_back(FocusId()); });
        }
        D().Then([](HeadlessDisplay& d) { d.PressKey(Key::Escape); });
        Run();
        return *seen;
    }
};

TEST_F(DialogTest, InitDialogComesAfterTheControlsWithTheFirstTabStop) {
    // Set in the reaction and checked after Run(), so the test also fails if WM_INITDLG does not
    // arrive at all. In that message mp1 carries the control that is to get the focus.
    bool sawControls = false;
    React([&](HWND dlg, ULONG msg, MPARAM mp1, MPARAM, MRESULT&) {
        if (msg == WM_INITDLG) {
            sawControls = WinWindowFromID(dlg, IDC_MAIL) != NULLHANDLE &&
                          WinQueryWindowId(HWNDFROMMP(mp1)) == IDC_NAME;
        }
        return false;
    });
    D().Then([](HeadlessDisplay&) { EXPECT_EQ(FocusId(), IDC_NAME); });
    D().Then([](HeadlessDisplay& d) { d.PressKey(Key::Escape); });
    Run();
    EXPECT_TRUE(sawControls);
}

TEST_F(DialogTest, TabAndShiftTabWalkTheTabStopsInTemplateOrder) {
    // The focus starts in the name field. The radio buttons count as one stop, Red, so the third
    // Tab goes on to the mail box and the sixth wraps round to the name.
    EXPECT_EQ(FocusAfter({Key::Tab, Key::Tab, Key::Tab, Key::Tab, Key::Tab, Key::Tab}),
              (std::vector<ULONG>{IDC_CITY, IDC_RED, IDC_MAIL, DID_OK, DID_CANCEL, IDC_NAME}));
    // This is a new dialog, back in the name field, so the first Shift+Tab wraps to Cancel.
    EXPECT_EQ(FocusAfter({Key::BackTab, Key::BackTab, Key::BackTab}),
              (std::vector<ULONG>{DID_CANCEL, DID_OK, IDC_MAIL}));
}

TEST_F(DialogTest, ArrowsMoveInsideTheRadioGroupAndCheckAsTheyGo) {
    std::vector<std::vector<bool>> states;
    auto note = [&](HeadlessDisplay&) {
        states.push_back({Checked(IDC_RED), Checked(IDC_GREEN), Checked(IDC_BLUE)});
    };
    D().Then([](HeadlessDisplay& d) {
        d.PressKey(Key::Tab);
        d.PressKey(Key::Tab);  // onto the group's tab stop, Red
    });
    // From Red the arrows go to Green, to Blue and round to Red; Up then goes round the other way
    // to Blue, which is the button that Shift+Tab must find again below.
    for (Key key : {Key::Down, Key::Down, Key::Down, Key::Up}) {
        D().Then([key](HeadlessDisplay& d) { d.PressKey(key); });
        D().Then(note);
    }
    // Tab leaves the group for the next stop; Shift+Tab comes back to the checked one.
    D().Then([](HeadlessDisplay& d) {
        d.PressKey(Key::Tab);
        d.PressKey(Key::BackTab);
    });
    D().Then([](HeadlessDisplay&) { EXPECT_EQ(FocusId(), IDC_BLUE); });
    D().Then([](HeadlessDisplay& d) { d.PressKey(Key::Escape); });
    Run();
    EXPECT_EQ(states, (std::vector<std::vector<bool>>{{false, true, false},
                                                      {false, false, true},
                                                      {true, false, false},
                                                      {false, false, true}}));
    // One WM_CONTROL for each of the four arrows; entering and leaving the group by Tab adds none.
    EXPECT_EQ(LogOf(WM_CONTROL).size(), 4u);
}

TEST_F(DialogTest, EnterAndEscEndTheDialogWithTheButtonsCommands) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        ULONG result;
    };
    // Key::None stands for the space bar in this table, since a space is typed as a character and
    // not pressed as a key. Shift+Tab from the name field lands on Cancel, so those two cases
    // expect DID_CANCEL although OK is the default button.
    const Case cases[] = {
        {"Enter in a field presses the default button", {Key::Enter}, DID_OK},
        {"Esc is Cancel", {Key::Escape}, DID_CANCEL},
        {"Enter presses the focused push button", {Key::BackTab, Key::Enter}, DID_CANCEL},
        {"Space presses the focused push button", {Key::BackTab, Key::None}, DID_CANCEL},
    };
    for (const Case& c : cases) {
        // Each case opens its own dialog; without this the count of WM_COMMAND would include those
        // of the cases before.
        Log().clear();
        for (Key key : c.keys) {
            D().Then([key](HeadlessDisplay& d) {
                key == Key::None ? d.TypeChar(U' ') : d.PressKey(key);
            });
        }
        EXPECT_EQ(Run(), c.result) << c.what;
        ASSERT_EQ(LogOf(WM_COMMAND).size(), 1u) << c.what;
        EXPECT_EQ(SHORT1FROMMP(LogOf(WM_COMMAND)[0].mp1), c.result) << c.what;
    }
}

TEST_F(DialogTest, ATextLimitOf25RefusesThe26thCharacter) {
    // The limit is set in WM_INITDLG, when the field exists and nothing has been typed yet.
    React([](HWND dlg, ULONG msg, MPARAM, MPARAM, MRESULT&) {
        if (msg == WM_INITDLG)
            WinSendDlgItemMsg(dlg, IDC_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(25), 0);
        return false;
    });
    const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26 letters
    int bellsBefore = 0;
    D().Then([&](HeadlessDisplay& d) {
        bellsBefore = d.Bells();
        d.TypeText(typed);
    });
    D().Then([&](HeadlessDisplay& d) {
        // A to Y fill the 25 places; Z is refused with a single beep.
        EXPECT_EQ(Text(IDC_NAME), typed.substr(0, 25));
        EXPECT_EQ(d.Bells(), bellsBefore + 1);
        d.PressKey(Key::Escape);
    });
    Run();
}

TEST_F(DialogTest, ADefaultFieldTakesAFullPath) {
    // No EM_SETTEXTLIMIT is sent in this test, so the field has to take the slash and the 148
    // letters with the limit it starts with.
    const std::string path = "/" + std::string(148, 'p');  // 149 characters
    D().Then([&](HeadlessDisplay& d) { d.TypeText(path); });
    D().Then([&](HeadlessDisplay& d) {
        EXPECT_EQ(Text(IDC_NAME), path);
        d.PressKey(Key::Escape);
    });
    Run();
}

TEST_F(DialogTest, TypedTextBecomesCp437AndACharacterItLacksIsRefused) {
    // Typed as Unicode, held as one byte a character: é becomes 0x82 and ░ becomes 0xb0, while the
    // euro sign is dropped with a beep and the space and the 5 beside it stay. On the screen the
    // bytes are Unicode again.
    D().Then([](HeadlessDisplay& d) { d.TypeText("caf\u00e9 \u20ac5\u2591"); });
    D().Then([](HeadlessDisplay& d) {
        EXPECT_EQ(Text(IDC_NAME), "caf\x82 5\xb0");  // no euro sign in code page 437
        EXPECT_EQ(d.Bells(), 1);
        EXPECT_TRUE(d.Shows("café 5░"));
        d.PressKey(Key::Escape);
    });
    Run();
}

TEST_F(DialogTest, EditingKeysOfAnEntryField) {
    struct Case {
        std::vector<Key> keys;
        const char* expected;
    };
    // The caret stands after the d when the keys begin. In the third case two Lefts put it between
    // b and c, so Backspace takes the b.
    const Case cases[] = {
        {{Key::Home, Key::Delete}, "bcd"},
        {{Key::Backspace, Key::Backspace}, "ab"},
        {{Key::Left, Key::Left, Key::Backspace}, "acd"},
        {{Key::Home, Key::Right, Key::Insert}, "aXcd"},  // overwrite, then X typed
        {{Key::Home, Key::End}, "abcdX"},
    };
    for (const Case& c : cases) {
        // The case is captured by reference, which holds because Run() ends before the loop goes
        // on to the next one.
        D().Then([&c](HeadlessDisplay& d) {
            d.TypeText("abcd");
            for (Key key : c.keys) d.PressKey(key);
            // Only the cases ending in Insert or End type an X, to show the overwriting and where
            // the caret stands.
            if (c.keys.back() == Key::Insert || c.keys.back() == Key::End) d.TypeChar(U'X');
        });
        D().Then([&c](HeadlessDisplay& d) {
            EXPECT_EQ(Text(IDC_NAME), c.expected);
            d.PressKey(Key::Escape);
        });
        Run();
    }
}

TEST_F(DialogTest, ClicksAndSpaceWorkTheButtons) {
    D().Then([](HeadlessDisplay& d) {
        int row = 0;
        int col = 0;
        // The clicks go to the cell where the text is found, so they follow the form if its layout
        // changes.
        ASSERT_TRUE(d.Find("Green", &row, &col));
        d.Click(row, col);
        ASSERT_TRUE(d.Find("Mail waiting", &row, &col));
        d.Click(row, col);
    });
    D().Then([](HeadlessDisplay& d) {
        // The second click left the focus on the check box, so the space typed here clears that
        // box and leaves Green checked.
        EXPECT_TRUE(Checked(IDC_GREEN));
        EXPECT_TRUE(Checked(IDC_MAIL));
        EXPECT_EQ(FocusId(), IDC_MAIL);
        d.TypeChar(U' ');
    });
    D().Then([](HeadlessDisplay& d) {
        EXPECT_FALSE(Checked(IDC_MAIL));
        EXPECT_TRUE(d.Shows("[ ] Mail waiting"));
        EXPECT_TRUE(d.Shows("(•) Green"));
        int row = 0;
        int col = 0;
        ASSERT_TRUE(d.Find("Cancel", &row, &col));
        d.Click(row, col);
    });
    EXPECT_EQ(Run(), DID_CANCEL);
}

TEST_F(DialogTest, AMnemonicMovesToTheControlAfterItsLabel) {
    D().Then([](HeadlessDisplay& d) {
        // Leaves the name field first; otherwise the focus would already be where Alt+N should
        // bring it.
        d.PressKey(Key::Tab);
        d.TypeChar(U'n', true);  // Alt+N: "~Name:" labels the name field
    });
    D().Then([](HeadlessDisplay& d) {
        EXPECT_EQ(FocusId(), IDC_NAME);
        d.TypeChar(U'r', true);  // Alt+R: the "~Red" radio button
    });
    D().Then([](HeadlessDisplay& d) {
        EXPECT_TRUE(Checked(IDC_RED));
        d.PressKey(Key::Escape);
    });
    Run();
}

TEST_F(DialogTest, ADialogIsMovedOntoTheScreenAndClippedWhenTooLarge) {
    static constexpr DLGITEMTEMPLATE kItems[] = {
        {WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_VISIBLE, 8, 4, 40, 14}};
    struct Case {
        ULONG id;
        LONG x, y, cx, cy;
        win::ScreenBox expected;
    };
    // At 4 units a column and 8 a row, x 300 and width 80 mean column 75 and 20 columns, so the
    // dialog moves left to 80 - 20 = 60. Height 40 is 5 rows, with one more on top 6, from row 25
    // - 6 = 19. The second dialog keeps all its 100 columns in its box; only what is drawn ends at
    // the screen's edge.
    const Case cases[] = {
        {601, 300, 0, 80, 40, {60, 19, 20, 6}},  // off the right and the bottom
        {602, 0, 0, 400, 80, {0, 14, 100, 11}},  // wider than the screen: clipped
    };
    for (const Case& c : cases) {
        const DLGTEMPLATE tmpl{c.id, "Placed", WS_VISIBLE, FCF_TITLEBAR, c.x,
                               c.y,  c.cx,     c.cy,       kItems};
        WinRegisterDialogTemplate(tmpl);
        D().Then([&c](HeadlessDisplay& d) {
            const auto box = win::WindowScreenBox(win::ActiveModalWindow());
            EXPECT_EQ(box->col, c.expected.col) << c.id;
            EXPECT_EQ(box->row, c.expected.row) << c.id;
            EXPECT_EQ(box->cols, c.expected.cols) << c.id;
            EXPECT_EQ(box->rows, c.expected.rows) << c.id;
            EXPECT_EQ(d.Lines().size(), 25u);
            d.PressKey(Key::Enter);
        });
        EXPECT_EQ(
            WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDialogProc, NULLHANDLE, c.id, nullptr),
            DID_OK);
    }
}

TEST_F(DialogTest, AnUnknownTemplateGivesAnError) {
    // No steps are queued, because no dialog opens that would have to be closed.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDialogProc, NULLHANDLE, 9999, nullptr),
              DID_ERROR);
}

}  // namespace
