// Message boxes: lines, the warning mark, dismissal, and what they cover.
#include <string>

#include "support/recorder.h"
#include "support/test_templates.h"
#include "support/win_test.h"

namespace {

using win::HeadlessDisplay;
using win::Key;

constexpr ULONG kBoxStyle = MB_OK | MB_WARNING | MB_MOVEABLE;

class MessageBoxTest : public WinTest {
  protected:
    void SetUp() override {
        Start(80, 25);
        ResetRecorder(hab_);
        RegisterTestTemplates();
    }
    // Blocks until the box is dismissed and gives the id of the button. A test must therefore
    // queue its steps with D().Then before it calls this.
    ULONG Box(const char* text) {
        return WinMessageBox(HWND_DESKTOP, NULLHANDLE, text, "Korvane/2 v1.12", 0, kBoxStyle);
    }
};

TEST_F(MessageBoxTest, ACarriageReturnBreaksTheTextIntoLines) {
    D().Then([](HeadlessDisplay& d) {
        const auto boxes = win::OpenMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        // The stored text keeps its carriage return; the split into lines happens only when the
        // box is drawn.
        EXPECT_EQ(boxes[0].text, "Read error\rERROR Line 625");
        EXPECT_EQ(boxes[0].title, "Korvane/2 v1.12");
        int row1 = 0, col1 = 0, row2 = 0, col2 = 0, markRow = 0, markCol = 0;
        ASSERT_TRUE(d.Find("Read error", &row1, &col1));
        ASSERT_TRUE(d.Find("ERROR Line 625", &row2, &col2));
        EXPECT_EQ(row2, row1 + 1);
        // The lines start in the same column, so the shorter one is not centred under the longer.
        EXPECT_EQ(col2, col1);
        ASSERT_TRUE(d.Find(" ! ", &markRow, &markCol));
        // The mark stands beside the first line, to the left of the text.
        EXPECT_EQ(markRow, row1);
        EXPECT_LT(markCol, col1);
        EXPECT_TRUE(d.Shows("Korvane/2 v1.12"));
        EXPECT_TRUE(d.Shows("[ OK ]"));
        EXPECT_FALSE(d.Shows("\r"));
        // Centred, and as wide as the longer line and its margins.
        const auto box = win::WindowScreenBox(win::ActiveModalWindow());
        // The middle of an 80 by 25 screen is column 40, row 12. One cell of slack allows for
        // rounding: a box 31 wide placed at column 24 has its middle at 24 + 15 = 39.
        EXPECT_LE(std::abs((box->col + box->cols / 2) - 40), 1);
        EXPECT_LE(std::abs((box->row + box->rows / 2) - 12), 1);
        // The longer line has 14 characters, so a width under 40 shows that the box is sized by
        // its text and not by the screen.
        EXPECT_LT(box->cols, 40);
        d.PressKey(Key::Enter);
    });
    EXPECT_EQ(Box("Read error\rERROR Line 625"), MBID_OK);
    EXPECT_TRUE(win::OpenMessageBoxes().empty());
}

TEST_F(MessageBoxTest, EnterEscSpaceOrAClickOnOkDismissIt) {
    const std::function<void(HeadlessDisplay&)> ways[] = {
        [](HeadlessDisplay& d) { d.PressKey(Key::Enter); },
        [](HeadlessDisplay& d) { d.PressKey(Key::Escape); },
        [](HeadlessDisplay& d) { d.TypeChar(U' '); },
        [](HeadlessDisplay& d) {
            int row = 0;
            int col = 0;
            ASSERT_TRUE(d.Find("OK", &row, &col));
            d.Click(row, col);
        },
    };
    for (const auto& way : ways) {
        // Each way takes three steps: a key that must be ignored, a look that the box is still
        // open, then the way itself. The look is a step of its own so that the x has been handled
        // by then.
        D().Then([](HeadlessDisplay& d) { d.TypeChar(U'x'); });  // other keys do nothing
        D().Then([](HeadlessDisplay&) { EXPECT_EQ(win::OpenMessageBoxes().size(), 1u); });
        D().Then(way);
        EXPECT_EQ(Box("Unable to set file lock.\rThis node is being updated."), MBID_OK);
        // Shows that the box closed through the queued key or click, not because the script came
        // to its end.
        EXPECT_FALSE(D().RanOutOfSteps());
    }
}

TEST_F(MessageBoxTest, AnEmptyLineStaysALine) {
    D().Then([](HeadlessDisplay& d) {
        int first = 0;
        int third = 0;
        ASSERT_TRUE(d.Find("Online help is not currently available.", &first));
        ASSERT_TRUE(d.Find("Please read the printed documentation", &third));
        // Two carriage returns in a row leave one empty row between the texts, hence a distance of
        // two.
        EXPECT_EQ(third, first + 2);
        d.PressKey(Key::Enter);
    });
    Box("Online help is not currently available.\r\rPlease read the printed documentation for "
        "further assistance.");
}

// A dialog draws text once, from a message it posts itself, the way the
// program draws its build line and time; a message box then covers it.
constexpr ULONG UM_DRAWTEXT = WM_USER + 1;
// Posted to the dialog by a test step, so that the box is opened from inside the dialog's own
// procedure.
constexpr ULONG UM_SHOWBOX = WM_USER + 3;

// Draws straight into the window, outside WM_PAINT. No paint handler knows of this text, so it
// stays on the screen only if the window system itself keeps it.
void DrawOnce(HWND dlg) {
    RECTL rect{};
    WinQueryWindowRect(dlg, &rect);
    const POINTL at{rect.xRight / 2 - 24, rect.yTop / 2};
    HPS hps = WinGetPS(dlg);
    GpiSetColor(hps, CLR_DARKBLUE);
    GpiSetBackColor(hps, CLR_BACKGROUND);
    // With this mix the cells keep the background they have, so the characters stand on the
    // dialog's grey.
    GpiSetBackMix(hps, BM_LEAVEALONE);
    GpiCharStringAt(hps, &at, 8, "12:34:56");
    WinReleasePS(hps);
}

TEST_F(MessageBoxTest, TextDrawnOnADialogSurvivesAMessageBoxAboveIt) {
    // Runs for each message the dialog procedure records. True means handled, with the reply
    // given; false goes on to the default handling, as WM_INITDLG does here after its posts.
    React([](HWND dlg, ULONG msg, MPARAM, MPARAM, MRESULT& reply) {
        if (msg == WM_INITDLG) {
            // Posted rather than drawn at once, because the dialog is still being set up during
            // WM_INITDLG. The invalidation makes a paint due as well, and the text must be there
            // after both.
            WinPostMsg(dlg, UM_DRAWTEXT, 0, 0);
            WinInvalidateRect(dlg, nullptr, FALSE);
        } else if (msg == UM_DRAWTEXT) {
            DrawOnce(dlg);
            return true;
        } else if (msg == UM_SHOWBOX) {
            // This call blocks inside the dialog's procedure until the box is dismissed; the steps
            // queued below go on running meanwhile.
            reply = WinMessageBox(HWND_DESKTOP, dlg, "Covering\rthe text", "Box", 0, kBoxStyle);
            return true;
        }
        return false;
    });
    // First step: the text is there in its colours. The box is asked for with a post, so this step
    // can finish before the box opens.
    D().Then([](HeadlessDisplay& d) {
        int row = 0;
        int col = 0;
        ASSERT_TRUE(d.Find("12:34:56", &row, &col));
        EXPECT_EQ(d.CellAt(row, col).fg, 0x000080u);
        EXPECT_EQ(d.CellAt(row, col).bg, 0xC0C0C0u);  // the dialog's own background
        WinPostMsg(win::ActiveModalWindow(), UM_SHOWBOX, 0, 0);
    });
    D().Then([](HeadlessDisplay& d) {
        ASSERT_EQ(win::OpenMessageBoxes().size(), 1u);
        // The box must really hide the text, or finding it again later would prove nothing.
        EXPECT_FALSE(d.Shows("12:34:56"));
        d.PressKey(Key::Enter);
    });
    // Third step: UM_DRAWTEXT was posted only once, so the text seen now was restored and not
    // drawn again. The Enter at the end goes to the dialog and gives DID_OK.
    D().Then([](HeadlessDisplay& d) {
        EXPECT_TRUE(win::OpenMessageBoxes().empty());
        int row = 0;
        int col = 0;
        ASSERT_TRUE(d.Find("12:34:56", &row, &col));
        EXPECT_EQ(d.CellAt(row, col).fg, 0x000080u);
        d.PressKey(Key::Enter);
    });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDialogProc, NULLHANDLE, kTextDialogId,
                        nullptr),
              DID_OK);
}

TEST_F(MessageBoxTest, NoCharacterOfTheTextBecomesAControlCharacter) {
    // The codes 0x01, 0x1B, 0x7F and 0x07 are expected on the screen as the glyphs that code page
    // 437 has for them.
    const std::string text = std::string("Name: ") + '\x01' + '\x1b' + '\x7f' + '\x07';
    D().Then([](HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Name: ☺←⌂•"));
        d.PressKey(Key::Enter);
    });
    Box(text.c_str());
}

}  // namespace

// A question: Yes is the default; No, Esc and closing give No.
TEST_F(MessageBoxTest, YesNoBoxGivesYesOnlyForYes) {
    struct Case {
        const char* how;
        std::function<void(HeadlessDisplay&)> answer;
        ULONG result;
    };
    // Tab moves from Yes to No, so the Enter after it presses No. The plain Enter shows that Yes
    // is where the box starts.
    const Case cases[] = {
        {"Enter", [](HeadlessDisplay& d) { d.PressKey(Key::Enter); }, MBID_YES},
        {"y", [](HeadlessDisplay& d) { d.TypeChar(U'y'); }, MBID_YES},
        {"n", [](HeadlessDisplay& d) { d.TypeChar(U'n'); }, MBID_NO},
        {"Esc", [](HeadlessDisplay& d) { d.PressKey(Key::Escape); }, MBID_NO},
        {"Tab Enter",
         [](HeadlessDisplay& d) {
             d.PressKey(Key::Tab);
             d.PressKey(Key::Enter);
         },
         MBID_NO},
        {"click No",
         [](HeadlessDisplay& d) {
             int row = 0;
             int col = 0;
             ASSERT_TRUE(d.Find("No ", &row, &col));
             d.Click(row, col);
         },
         MBID_NO},
    };
    for (const Case& c : cases) {
        // This step only looks and presses nothing, so the box is still open for the answer in the
        // next one.
        D().Then([](HeadlessDisplay& d) {
            EXPECT_TRUE(d.Shows("Drop node 5 (BOB SMITH) to DOS now?"));
            EXPECT_TRUE(d.Shows(" ? "));
            EXPECT_TRUE(d.Shows("Yes"));
            EXPECT_FALSE(d.Shows("OK"));
        });
        D().Then(c.answer);
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Drop node 5 (BOB SMITH) to DOS now?",
                                "Korvane/2 v1.12", 0, MB_YESNO | MB_QUERY | MB_MOVEABLE),
                  c.result)
            << c.how;
        EXPECT_FALSE(D().RanOutOfSteps()) << c.how;
        EXPECT_TRUE(win::OpenMessageBoxes().empty()) << c.how;
    }
}

// A question that writes: No is the default, so Enter is No; Y still says
// yes; and keys typed before the box showed never answer it.
TEST_F(MessageBoxTest, WithDefButton2EnterIsNoAndEarlierKeysAreDropped) {
    struct Case {
        const char* how;
        std::function<void(HeadlessDisplay&)> answer;
        ULONG result;
    };
    // Shift+Tab goes back from No to Yes, the reverse of Tab in the test above, so Enter then
    // gives Yes.
    const Case cases[] = {
        {"Enter", [](HeadlessDisplay& d) { d.PressKey(Key::Enter); }, MBID_NO},
        {"y", [](HeadlessDisplay& d) { d.TypeChar(U'y'); }, MBID_YES},
        {"Shift+Tab Enter",
         [](HeadlessDisplay& d) {
             d.PressKey(Key::BackTab);
             d.PressKey(Key::Enter);
         },
         MBID_YES},
    };
    for (const Case& c : cases) {
        // Typed before the box: dropped as it opens.
        D().TypeChar(U'y');
        // These keys wait in the queue before the box exists. If the y were kept, the first case
        // would give Yes where No is expected.
        D().PressKey(Key::Enter);
        // Finding the question shows that the earlier y and Enter did not close the box.
        D().Then([](HeadlessDisplay& d) {
            EXPECT_TRUE(d.Shows("Drop node 5 (BOB SMITH) to DOS now?"));
        });
        D().Then(c.answer);
        EXPECT_EQ(
            WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Drop node 5 (BOB SMITH) to DOS now?",
                          "Korvane/2 v1.12", 0, MB_YESNO | MB_DEFBUTTON2 | MB_QUERY | MB_MOVEABLE),
            c.result)
            << c.how;
        EXPECT_FALSE(D().RanOutOfSteps()) << c.how;
    }
}
