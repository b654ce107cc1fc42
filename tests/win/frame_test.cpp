// Frame windows: placement in pixels, the client's size, moving and sizing
// with the mouse and the system menu, the terminal's size and title.
#include <string>

#include "support/recorder.h"
#include "support/win_test.h"

namespace {

using win::HeadlessDisplay;
using win::Key;

// Places a standard frame on a headless screen in pixels and checks the cells it covers, the sizes
// its client is told, and how mouse, keys, terminal size and termination act on it. Open() comes
// first in each test, since it starts the screen and creates frame_ and client_. Pixel y counts up
// from the bottom while box rows count down from the top: on 25 rows, a frame at y 80 and 160 high
// begins at row 25 - 5 - 10 = 10. Tests call RunUntilIdle() to have input and painting handled
// before they look.
constexpr ULONG kFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                         FCF_MAXBUTTON | FCF_TASKLIST | FCF_SHELLPOSITION;
// Moves, sizes, shows and activates in one call; Open() creates the frame without WS_VISIBLE.
constexpr ULONG kPlace = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE;

class FrameTest : public WinTest {
  protected:
    void Open(int cols, int rows) {
        Start(cols, rows);
        ResetRecorder(hab_);
        // The call takes the flags through a pointer, so it gets a local copy of the constant.
        ULONG flags = kFlags;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kRecordingClass, "", 0, NULLHANDLE, 0,
                                    &client_);
        ASSERT_NE(frame_, NULLHANDLE);
        WinSetWindowText(frame_, "Korvane/2 v1.12");
    }
    SWP Pos() const {
        SWP swp{};
        WinQueryWindowPos(frame_, &swp);
        return swp;
    }
    win::ScreenBox Box() const { return *win::WindowScreenBox(frame_); }
    // Takes width and height out of each recorded WM_SIZE and leaves out those sent to other
    // windows. The last entry is the client's latest size, and an empty list means that no size
    // has come since the log was cleared.
    std::vector<std::pair<int, int>> ClientSizes() const {
        std::vector<std::pair<int, int>> sizes;
        for (const Recorded& r : LogOf(WM_SIZE)) {
            if (r.hwnd == client_) sizes.emplace_back(SHORT1FROMMP(r.mp2), SHORT2FROMMP(r.mp2));
        }
        return sizes;
    }
    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
};

TEST_F(FrameTest, TheScreenIsEightPixelsAColumnFrom101ColumnsOnAndSixBelow) {
    // 100 columns at 6 pixels are 600; one more column changes the width to 8 pixels and gives
    // 808.
    const std::pair<int, LONG> cases[] = {{80, 480}, {100, 600}, {101, 808}, {132, 1056}};
    for (auto [cols, width] : cases) {
        Open(cols, 30);
        EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), width) << cols;
        EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 30 * 16);
        // Each width needs a screen of its own, so this one is shut down before Open() starts the
        // next, and the handle is cleared because it no longer stands for anything.
        WinTerminate(hab_);
        hab_ = NULLHANDLE;
    }
}

TEST_F(FrameTest, APlacementComesBackAsItWasSetAndTheClientFillsTheFrame) {
    Open(132, 40);
    // At 8 pixels a column 1018 is 127.25, shown as 127 columns; at 16 a row 125 is 7.8, shown as
    // 8 rows, and y 234 is 14.6, shown as 15. Pos() must still give the pixels as they were set,
    // not the rounded cells.
    ASSERT_TRUE(WinSetWindowPos(frame_, NULLHANDLE, 1, 234, 1018, 125, kPlace));
    const SWP swp = Pos();
    EXPECT_EQ(swp.x, 1);
    EXPECT_EQ(swp.y, 234);
    EXPECT_EQ(swp.cx, 1018);
    EXPECT_EQ(swp.cy, 125);
    EXPECT_EQ(swp.hwnd, frame_);
    // 8 rows: the title, four client rows and the bottom border, from row 40 - 23.
    EXPECT_EQ(Box().row, 40 - (15 + 8));
    EXPECT_EQ(Box().rows, 8);
    RECTL client{};
    WinQueryWindowRect(client_, &client);
    // The frame takes two columns and two rows for itself, which leaves 125 columns, or 1000
    // pixels, and 6 rows, or 96.
    EXPECT_EQ(client.xRight, (127 - 2) * 8);
    EXPECT_EQ(client.yTop, (8 - 2) * 16);
    ASSERT_FALSE(ClientSizes().empty());
    EXPECT_EQ(ClientSizes().back(), std::make_pair(125 * 8, 6 * 16));
}

TEST_F(FrameTest, TheTitleIsCentredAndTheTerminalTitleFollowsIt) {
    Open(80, 25);
    WinSetWindowPos(frame_, NULLHANDLE, 0, 0, 80 * 6, 10 * 16, kPlace);
    win::RunUntilIdle();
    int row = -1;
    int col = 0;
    ASSERT_TRUE(D().Find("Korvane/2 v1.12", &row, &col));
    EXPECT_EQ(row, Box().row);
    // The title has 15 characters and cannot sit exactly in the middle of 80 columns, so one
    // column either way is allowed.
    EXPECT_LE(std::abs(col + 15 / 2 - 40), 1);
    EXPECT_EQ(D().Title(), "Korvane/2 v1.12");
    // Checked without a RunUntilIdle() in between: the terminal's title has to change within the
    // call.
    WinSetWindowText(frame_, "Other \x82");  // CP437 é
    EXPECT_EQ(D().Title(), "Other é");
}

TEST_F(FrameTest, AWindowThatWouldFallOffTheScreenIsMovedOntoIt) {
    Open(80, 25);
    struct Case {
        LONG x, y, cx, cy;
        int col, row, cols, rows;
    };
    // 240 by 160 pixels are 40 columns by 10 rows here. At x 400 the frame would start past column
    // 66, so it moves left to 80 - 40 = 40; y 300 would put its top above the screen, so it comes
    // down to row 0.
    const Case cases[] = {
        {400, 0, 240, 160, 40, 15, 40, 10},  // off the right: moved left
        {-60, 300, 240, 160, 0, 0, 40, 10},  // off the left and the top
        {0, -100, 240, 160, 0, 15, 40, 10},  // below the bottom
        {0, 0, 1200, 800, 0, 0, 80, 25},     // too large: a size border shrinks it
    };
    for (const Case& c : cases) {
        WinSetWindowPos(frame_, NULLHANDLE, c.x, c.y, c.cx, c.cy, kPlace);
        const win::ScreenBox b = Box();
        EXPECT_EQ(b.col, c.col) << c.x << "," << c.y;
        EXPECT_EQ(b.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(b.cols, c.cols) << c.x << "," << c.y;
        EXPECT_EQ(b.rows, c.rows) << c.x << "," << c.y;
    }
    // The stored width itself is cut from 1200 to 80 * 6, unlike one that fits, which comes back
    // as set.
    EXPECT_EQ(Pos().cx, 480);  // the last one, as it shows
}

TEST_F(FrameTest, TheMouseMovesByTheTitleAndSizesByTheBorder) {
    Open(80, 25);
    WinSetWindowPos(frame_, NULLHANDLE, 60, 80, 240, 160, kPlace);
    win::RunUntilIdle();
    // Drops the WM_SIZE of the placement, so that the check after the drag sees whether a plain
    // move sends the client any.
    Log().clear();
    const win::ScreenBox b = Box();
    // Drag the title bar 5 columns right and 2 rows down.
    D().Press(b.row, b.col + 10);
    D().Drag(b.row + 1, b.col + 12);
    D().Drag(b.row + 2, b.col + 15);
    D().Release(b.row + 2, b.col + 15);
    win::RunUntilIdle();
    EXPECT_EQ(Pos().x, 60 + 5 * 6);
    // Moving down the screen lowers y: 80 - 32 = 48.
    EXPECT_EQ(Pos().y, 80 - 2 * 16);
    EXPECT_TRUE(ClientSizes().empty());
    // Drag the bottom-right corner 4 columns right and 3 rows down.
    const win::ScreenBox moved = Box();
    const int right = moved.col + moved.cols - 1;
    const int bottom = moved.row + moved.rows - 1;
    D().Press(bottom, right);
    D().Drag(bottom + 3, right + 4);
    D().Release(bottom + 3, right + 4);
    win::RunUntilIdle();
    // The frame grows to 44 by 13 cells. As its top stays, the 3 new rows take its lower edge from
    // y 48 to 0, the bottom of the screen.
    EXPECT_EQ(Pos().cx, 240 + 4 * 6);
    EXPECT_EQ(Pos().cy, 160 + 3 * 16);
    EXPECT_EQ(Pos().x, 60 + 5 * 6);
    EXPECT_EQ(Box().row, moved.row);  // the top stays
    ASSERT_FALSE(ClientSizes().empty());
    EXPECT_EQ(ClientSizes().back(), std::make_pair((44 - 2) * 6, (13 - 2) * 16));
}

TEST_F(FrameTest, MaximiseAndRestoreByTheButtonAndByPosition) {
    Open(80, 25);
    WinSetWindowPos(frame_, NULLHANDLE, 60, 80, 240, 160, kPlace);
    win::RunUntilIdle();
    const win::ScreenBox b = Box();
    D().Click(b.row, b.col + b.cols - 2);  // the maximise button
    win::RunUntilIdle();
    EXPECT_EQ(Box().cols, 80);
    EXPECT_EQ(Box().rows, 25);
    EXPECT_NE(Pos().fl & SWP_MAXIMIZE, 0u);
    // The maximised frame ends in column 79, and the button is one column in from the corner, as
    // before.
    D().Click(0, 79 - 1);  // now the restore button
    win::RunUntilIdle();
    EXPECT_EQ(Pos().x, 60);
    EXPECT_EQ(Pos().cx, 240);
    EXPECT_EQ(Pos().fl & SWP_MAXIMIZE, 0u);
    // Neither SWP_MOVE nor SWP_SIZE is given, so the four zeros are not used as a place or size.
    WinSetWindowPos(frame_, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);
    EXPECT_EQ(Box().cols, 80);
    WinSetWindowPos(frame_, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
    EXPECT_EQ(Pos().cy, 160);
}

TEST_F(FrameTest, TheSystemMenuMovesTheFrameWithTheArrows) {
    Open(80, 25);
    WinSetWindowPos(frame_, NULLHANDLE, 60, 80, 240, 160, kPlace);
    // Alt+Space opens the system menu and m picks Move; after that an arrow moves the frame by one
    // cell, 6 pixels across or 16 down.
    D().TypeChar(U' ', true);
    D().TypeChar(U'm');
    for (int i = 0; i < 3; ++i) D().PressKey(Key::Right);
    D().PressKey(Key::Down);
    D().PressKey(Key::Enter);
    D().PressKey(Key::Right);  // tracking has ended: an ordinary key again
    win::RunUntilIdle();
    EXPECT_EQ(Pos().x, 60 + 3 * 6);
    EXPECT_EQ(Pos().y, 80 - 16);
}

TEST_F(FrameTest, ATerminalResizeKeepsTheFrameOnTheScreen) {
    Open(132, 40);
    WinSetWindowPos(frame_, NULLHANDLE, 1, 234, 1018, 125, kPlace);
    win::RunUntilIdle();
    Log().clear();
    D().ResizeTo(80, 25);
    win::RunUntilIdle();
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 480);
    const win::ScreenBox b = Box();
    EXPECT_GE(b.col, 0);
    EXPECT_LE(b.col + b.cols, 80);
    EXPECT_LE(b.row + b.rows, 25);
    ASSERT_FALSE(ClientSizes().empty());
    // At 6 pixels a column 1018 pixels are more than 80 columns hold, so the frame ends up as wide
    // as the screen and the client gets 78 * 6 = 468.
    EXPECT_EQ(ClientSizes().back().first, (80 - 2) * 6);
    EXPECT_EQ(D().Lines().size(), 25u);
    EXPECT_TRUE(D().Shows("Korvane/2 v1.12"));
}

TEST_F(FrameTest, ATerminateRequestClosesTheTaskListFramesClient) {
    Open(80, 25);
    D().Terminate();
    EXPECT_TRUE(win::RunUntilIdle());  // the client's default WM_CLOSE posts WM_QUIT
    ASSERT_EQ(LogOf(WM_CLOSE).size(), 1u);
    // FCF_TASKLIST puts the frame in the task list; the close message goes to its client and not
    // to the frame itself.
    EXPECT_EQ(LogOf(WM_CLOSE)[0].hwnd, client_);
}

}  // namespace
