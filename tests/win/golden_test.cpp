// The look of a dialog over a main window, at both screen sizes the program
// is made for, against screen dumps kept in golden/. Run with
// KORVANE_UPDATE_GOLDEN=1 to write the dumps afresh after a wanted change.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/recorder.h"
#include "support/test_templates.h"
#include "support/win_test.h"

namespace {

using win::HeadlessDisplay;

// Draws a form dialog over a main window on a headless screen and compares the text of the whole
// screen with a kept dump, once for each screen size. Screen() builds the windows, takes the
// picture in a step that runs while the dialog is open, and returns it without trailing blanks.
// The test then either writes that text as the new dump or compares it with the old one, so both
// go through the same drawing.
constexpr MENUITEMTEMPLATE kOptions[] = {{"~Quit\tAlt+X", 14, MIS_TEXT, 0}};
constexpr MENUITEMTEMPLATE kBar[] = {{"~Options", 15, MIS_TEXT | MIS_SUBMENU, 0, kOptions}};
// Screen() passes the same 78 to WinCreateStdWindow as the resource id, which is how FCF_MENU
// finds this bar.
constexpr MENUTEMPLATE kMenu = {78, kBar};

std::string RightTrimmed(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        // In a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the line is
        // emptied but still counts as a row.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
    }
    return out;
}

// A dump that cannot be opened reads as an empty string, so the comparison fails and prints the
// new screen.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class GoldenTest : public WinTest, public ::testing::WithParamInterface<std::pair<int, int>> {
  protected:
    // A main window with a menu and a list of lines, and the form over it,
    // filled in, with the focus in the name field.
    std::string Screen() {
        const auto [cols, rows] = GetParam();
        Start(cols, rows);
        ResetRecorder(hab_);
        RegisterTestTemplates();
        WinRegisterMenuTemplate(kMenu);
        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                      FCF_MAXBUTTON | FCF_TASKLIST;
        HWND client = NULLHANDLE;
        const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kRecordingClass, "Main", 0,
                                              NULLHANDLE, 78, &client);
        // On 80 columns this is 480 - 18 = 462, so the frame is 474 pixels wide, or 79 columns; on
        // 132 columns it is 1050 pixels, shown as 131 columns of 8.
        const LONG width = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) - 18;
        WinSetWindowPos(frame, NULLHANDLE, 1, 234, width + 12, 125,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
        RECTL rect{};
        WinQueryWindowRect(client, &rect);
        const HWND list =
            WinCreateWindow(client, WC_LISTBOX, "", WS_VISIBLE | LS_HORZSCROLL, 0, 0, rect.xRight,
                            rect.yTop, client, HWND_TOP, 10, nullptr, nullptr);
        for (const char* line : {"Node 1: In DOOR, JOHN SMITH, DENVER CO, No Operation Logged, "
                                 "No Message",
                                 "Node 2: Node Offline, , , No Operation Logged, No Message"}) {
            WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                       MPFROMP(line));
        }
        // Items count from 0, so this selects the second line.
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(1), TRUE);

        // Has to be in place before WinDlgBox, which sends WM_INITDLG while it sets the dialog up;
        // the fields are then filled before the picture is taken.
        React([](HWND dlg, ULONG msg, MPARAM, MPARAM, MRESULT&) {
            if (msg == WM_INITDLG) {
                WinSetDlgItemText(dlg, IDC_NAME, "JOHN SMITH");
                WinSendDlgItemMsg(dlg, IDC_GREEN, BM_SETCHECK, MPFROMSHORT(1), 0);
                WinSendDlgItemMsg(dlg, IDC_MAIL, BM_SETCHECK, MPFROMSHORT(1), 0);
            }
            return false;
        });
        std::string screen;
        // Runs inside WinDlgBox below, while the local string is still in scope. Escape comes
        // after the picture and lets the call return.
        D().Then([&screen](HeadlessDisplay& d) {
            screen = RightTrimmed(d.Text());
            d.PressKey(win::Key::Escape);
        });
        WinDlgBox(HWND_DESKTOP, client, RecordingDialogProc, NULLHANDLE, kFormDialogId, nullptr);
        return screen;
    }
};

TEST_P(GoldenTest, TheFormOverTheMainWindowLooksAsKept) {
    const auto [cols, rows] = GetParam();
    const std::string path = std::string(KORVANE_WIN_GOLDEN_DIR) + "/form_" + std::to_string(cols) +
                             "x" + std::to_string(rows) + ".txt";
    const std::string screen = Screen();
    // Any value of the variable counts, even an empty one. The test then reports itself as
    // skipped, since a dump just written proves nothing.
    if (std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path) << screen;
        GTEST_SKIP() << "wrote " << path;
    }
    EXPECT_EQ(screen, ReadFile(path)) << "to accept the new look: KORVANE_UPDATE_GOLDEN=1";
}

INSTANTIATE_TEST_SUITE_P(BothScreens, GoldenTest,
                         ::testing::Values(std::make_pair(80, 25), std::make_pair(132, 40)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& screen) {
                             // Test names may hold only letters, digits and underscores, hence a
                             // form like 80x25.
                             return std::to_string(screen.param.first) + "x" +
                                    std::to_string(screen.param.second);
                         });

}  // namespace
