// Modal dialogs and message boxes run a loop of their own: the program's
// timer keeps ticking and its window keeps painting underneath.
#include <string>

#include "support/recorder.h"
#include "support/test_templates.h"
#include "support/win_test.h"

namespace {

using win::HeadlessDisplay;
using win::Key;

// Opening a dialog or box blocks the test body, so what happens meanwhile is checked in scripted
// steps. The handler set in SetUp and those steps share ticks_, which goes up by one for each
// WM_TIMER the client receives.
class ModalLoopTest : public WinTest {
  protected:
    void SetUp() override {
        Start(80, 25);
        ResetRecorder(hab_);
        RegisterTestTemplates();
        // The main window counts ticks and paints the count on its bottom row,
        // which the dialogs leave uncovered.
        React([this](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT&) {
            // The handler also sees messages for the dialogs. Returning false leaves those to
            // their normal handling.
            if (hwnd != client_) return false;
            if (msg == WM_TIMER) {
                ++ticks_;
                // The tick does not draw. It marks the window invalid, and the new count appears
                // when WM_PAINT follows, so the test covers both timer and paint.
                WinInvalidateRect(hwnd, nullptr, FALSE);
            } else if (msg == WM_PAINT) {
                HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
                GpiErase(hps);
                const std::string text = "ticks " + std::to_string(ticks_);
                // y counts from the bottom, so 4 lies in the lowest row of 16 units.
                const POINTL at{8, 4};
                GpiCharStringAt(hps, &at, static_cast<LONG>(text.size()), text.c_str());
                WinEndPaint(hps);
                return true;
            }
            return false;
        });
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_TASKLIST;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kRecordingClass, "Main", 0, NULLHANDLE,
                                    0, &client_);
        WinSetWindowPos(frame_, NULLHANDLE, 0, 0, 80 * 6, 25 * 16,
                        SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        // At 100 ms a tick, the 1000 ms wait in the first test gives exactly ten.
        WinStartTimer(hab_, client_, 0, 100);
    }
    ULONG OpenDialog() {
        return WinDlgBox(HWND_DESKTOP, client_, RecordingDialogProc, NULLHANDLE, kFormDialogId,
                         nullptr);
    }
    ULONG OpenBox() {
        return WinMessageBox(HWND_DESKTOP, client_, "Still\rticking", "Box", 0, MB_OK | MB_WARNING);
    }

    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
    int ticks_ = 0;
};

TEST_F(ModalLoopTest, TicksAndPaintsGoOnUnderADialogAndUnderAMessageBox) {
    for (bool dialog : {true, false}) {
        // The count carries on from the dialog's pass into the message box's, so each pass
        // measures from its own start.
        const int before = ticks_;
        D().ThenWait(1000);
        D().Then([&, before](HeadlessDisplay& d) {
            EXPECT_EQ(ticks_, before + 10);
            EXPECT_TRUE(d.Shows("ticks " + std::to_string(before + 10)));
            EXPECT_NE(win::ActiveModalWindow(), NULLHANDLE);
            // Escape ends both kinds of window, so one script serves both passes.
            d.PressKey(Key::Escape);
        });
        dialog ? OpenDialog() : OpenBox();
        EXPECT_EQ(win::ActiveModalWindow(), NULLHANDLE);
    }
}

TEST_F(ModalLoopTest, OnlyTheModalWindowTakesInput) {
    D().Then([](HeadlessDisplay& d) {
        d.Click(23, 2);  // the main window's client, outside the dialog
        d.TypeText("abc");
    });
    D().Then([this](HeadlessDisplay& d) {
        // The click on the blocked window rings once. The three letters go to the dialog and ring
        // nothing.
        EXPECT_EQ(d.Bells(), 1);
        for (const Recorded& r : Log()) {
            if (r.hwnd != client_) continue;
            EXPECT_NE(r.msg, WM_BUTTON1DOWN);
            EXPECT_NE(r.msg, WM_CHAR);
        }
        char text[16] = {};
        // The text arrives in IDC_NAME without a click or Tab, so that field must have the focus
        // when the dialog opens.
        WinQueryDlgItemText(win::ActiveModalWindow(), IDC_NAME, sizeof text, text);
        EXPECT_STREQ(text, "abc");
        d.PressKey(Key::Escape);
    });
    OpenDialog();
}

TEST_F(ModalLoopTest, TheFocusGoesBackWhereItWas) {
    // Gives the focus a known owner first, so the check at the end has something definite to
    // compare with.
    WinSetFocus(HWND_DESKTOP, client_);
    D().Then([](HeadlessDisplay& d) { d.PressKey(Key::Escape); });
    OpenDialog();
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client_);
}

TEST_F(ModalLoopTest, AQuitInsideADialogEndsItAndTheLoopOutside) {
    // No steps: the script's end posts WM_QUIT while the dialog is open.
    EXPECT_EQ(OpenDialog(), DID_ERROR);
    QMSG qmsg{};
    // WinGetMsg returns FALSE for WM_QUIT. The dialog's loop has already met that message, so it
    // must leave it for the loop outside, or the program would carry on after the dialog.
    EXPECT_FALSE(WinGetMsg(hab_, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
}

TEST_F(ModalLoopTest, AMessageBoxOverADialogReturnsToTheDialog) {
    constexpr ULONG UM_WARN = WM_USER + 5;
    React([this](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT& reply) {
        // Skips the main window and acts for the dialog, whose handle is not known until it is
        // open.
        if (hwnd == client_ || msg != UM_WARN) return false;
        reply = WinMessageBox(HWND_DESKTOP, hwnd, "Nested", "Box", 0, MB_OK);
        return true;
    });
    // Posting lets this step finish. The box then opens from the dialog's loop, and the next step
    // finds it there.
    D().Then([](HeadlessDisplay&) { WinPostMsg(win::ActiveModalWindow(), UM_WARN, 0, 0); });
    D().Then([](HeadlessDisplay& d) {
        EXPECT_EQ(win::OpenMessageBoxes().size(), 1u);
        d.PressKey(Key::Enter);
    });
    D().Then([](HeadlessDisplay& d) {
        EXPECT_TRUE(win::OpenMessageBoxes().empty());
        // Closing the box must give the focus back to the field that had it, not just to the
        // dialog. The typed letter and Enter then show that the dialog still works and ends with
        // DID_OK.
        EXPECT_EQ(WinQueryWindowId(WinQueryFocus(HWND_DESKTOP)), IDC_NAME);
        d.TypeText("x");
        d.PressKey(Key::Enter);
    });
    EXPECT_EQ(OpenDialog(), DID_OK);
}

}  // namespace
