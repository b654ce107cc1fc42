// The list box inside a frame's client, as the program uses it.
#include <array>
#include <string>
#include <vector>

#include "support/recorder.h"
#include "support/win_test.h"

namespace {

using win::HeadlessDisplay;
using win::Key;

// The id comes back in the low half of each WM_CONTROL the list sends, where Notifications()
// checks it.
constexpr ULONG kListId = 10;
// FCF_SHELLPOSITION is not among these, so the system picks no size or place for the frame; SetUp
// has to give it both before anything can be measured or shown.
constexpr ULONG kFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_TASKLIST;

// Each test starts with a frame on an 80 by 25 screen, its client of the recording class, and a
// list box that fills the client. The client is the list's parent and also its owner, so the
// list's WM_CONTROL messages land in the recorder's log. Tests drive the list by messages, keys
// and clicks, let the queue run with RunUntilIdle, and then look at the log, at the list's answers
// and at the cells on the screen.
class ListBoxTest : public WinTest {
  protected:
    void SetUp() override {
        Start(80, 25);
        ResetRecorder(hab_);
        // The create call takes a pointer to the flags, so the constant is copied into a variable
        // first.
        ULONG flags = kFlags;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, kRecordingClass, "Lines", 0,
                                    NULLHANDLE, 0, &client_);
        ASSERT_NE(frame_, NULLHANDLE);
        // Rows 5 to 14 of the screen: ten lines and the horizontal scroll bar.
        WinSetWindowPos(frame_, NULLHANDLE, 0, 10 * 16, 60 * 6, 12 * 16,
                        SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        // The client is measured only now that the frame has its final size. The list is created
        // at a fixed size, so a rectangle taken before the move would give it the wrong one.
        RECTL rect{};
        WinQueryWindowRect(client_, &rect);
        list_ =
            WinCreateWindow(client_, WC_LISTBOX, "", WS_VISIBLE | LS_HORZSCROLL, 0, 0, rect.xRight,
                            rect.yTop, client_, HWND_TOP, kListId, nullptr, nullptr);
        ASSERT_NE(list_, NULLHANDLE);
        // Keys go to the window with the focus; without this the key presses of the tests would
        // not reach the list.
        WinSetFocus(HWND_DESKTOP, list_);
    }
    void Fill(int n) {
        for (int i = 0; i < n; ++i) {
            const std::string line = "Line " + std::to_string(i + 1);
            WinSendMsg(list_, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                       MPFROMP(line.c_str()));
        }
        win::RunUntilIdle();
        Log().clear();
    }
    // Gives the index of the selected item, or LIT_NONE when there is none. The index is the
    // item's own, which differs from its line on the screen once a view is set or the list is
    // scrolled.
    LONG Selection() const {
        return LONGFROMMR(
            WinSendMsg(list_, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), 0));
    }
    // The codes of all WM_CONTROL messages since the log was last cleared, oldest first. Reading
    // does not clear the log, so a second call returns the earlier codes again.
    std::vector<USHORT> Notifications() const {
        std::vector<USHORT> codes;
        for (const Recorded& r : LogOf(WM_CONTROL)) {
            EXPECT_EQ(SHORT1FROMMP(r.mp1), kListId);
            codes.push_back(SHORT2FROMMP(r.mp1));
        }
        return codes;
    }
    // The screen row of a line, and a column inside the list.
    int RowOf(int index) const { return win::WindowScreenBox(list_)->row + index; }
    // Two columns in from the left edge, so a click falls on the text. Tests that need the edge
    // itself take Col() - 2.
    int Col() const { return win::WindowScreenBox(list_)->col + 2; }

    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
    HWND list_ = NULLHANDLE;
};

TEST_F(ListBoxTest, NothingIsSelectedUntilAnArrowSelectsTheFirstLine) {
    Fill(5);
    EXPECT_EQ(Selection(), LIT_NONE);
    D().PressKey(Key::Down);
    win::RunUntilIdle();
    EXPECT_EQ(Selection(), 0);
    // These three keys are queued before the list handles any of them: the selection goes from 0
    // to 1, to 2 and back to 1. Each step still gives its own LN_SELECT, which with the first Down
    // makes four.
    D().PressKey(Key::Down);
    D().PressKey(Key::Down);
    D().PressKey(Key::Up);
    win::RunUntilIdle();
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(Notifications(), (std::vector<USHORT>{LN_SELECT, LN_SELECT, LN_SELECT, LN_SELECT}));
}

TEST_F(ListBoxTest, EnterGivesEnterWithOrWithoutASelection) {
    Fill(3);
    // Nothing is selected at this point, yet LN_ENTER is sent. An owner that handles it has to
    // allow for a selection of LIT_NONE.
    D().PressKey(Key::Enter);
    D().PressKey(Key::Down);
    D().PressKey(Key::Enter);
    win::RunUntilIdle();
    EXPECT_EQ(Notifications(), (std::vector<USHORT>{LN_ENTER, LN_SELECT, LN_ENTER}));
}

TEST_F(ListBoxTest, AClickSelectsAndTwoQuickOnesEnter) {
    Fill(5);
    struct Case {
        std::int64_t gapMs;
        std::vector<USHORT> expected;
    };
    // The limit for a double click lies somewhere between 350 and 600 ms. At 600 the second click
    // is a single one on a line already selected, which gives no further LN_SELECT.
    const Case cases[] = {
        {0, {LN_SELECT, LN_ENTER}},
        {350, {LN_SELECT, LN_ENTER}},
        {600, {LN_SELECT}},
    };
    int line = 0;
    for (const Case& c : cases) {
        // Each case starts afresh: no selection, so the first click changes it; the focus
        // elsewhere, so the click has to bring it to the list; and a second gone by, so that click
        // cannot pair with the last one of the case before. The log is cleared last, to drop
        // whatever this preparation caused.
        WinSendMsg(list_, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), FALSE);
        WinSetFocus(HWND_DESKTOP, client_);
        D().Advance(1000);
        win::RunUntilIdle();
        Log().clear();
        D().Click(RowOf(line), Col());
        win::RunUntilIdle();
        D().Advance(c.gapMs);
        D().Click(RowOf(line), Col());
        win::RunUntilIdle();
        EXPECT_EQ(Notifications(), c.expected) << c.gapMs << " ms apart";
        EXPECT_EQ(Selection(), line);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list_);
        ++line;
    }
}

TEST_F(ListBoxTest, ReplacingAShownLineRepaintsThatLineOnly) {
    Fill(30);
    WinSendMsg(list_, LM_SETITEMTEXT, MPFROMSHORT(2), MPFROMP("Line three, replaced"));
    win::RunUntilIdle();
    int row = 0;
    int col = 0;
    ASSERT_TRUE(D().Find("Line three, replaced", &row, &col));
    EXPECT_EQ(row, RowOf(2));
    EXPECT_EQ(col, Col() - 2);
    EXPECT_GT(D().CellsInLastFlush(), 0u);
    // The new text is 20 characters long, so a repaint of this line alone can change at most 20
    // cells.
    EXPECT_LE(D().CellsInLastFlush(), 20u);

    // A line out of view changes nothing on the screen.
    WinSendMsg(list_, LM_SETITEMTEXT, MPFROMSHORT(25), MPFROMP("Line 26, replaced"));
    // The count is taken after the message but before the queue runs, so a paint the message left
    // pending would show up as one more flush.
    const int flushes = D().Flushes();
    win::RunUntilIdle();
    EXPECT_EQ(D().Flushes(), flushes);
    char buffer[64] = {};
    // The first parameter carries the item's index and the size of the buffer. The text has to be
    // stored although nothing was painted.
    WinSendMsg(list_, LM_QUERYITEMTEXT, MPFROM2SHORT(25, sizeof buffer), MPFROMP(buffer));
    EXPECT_STREQ(buffer, "Line 26, replaced");
}

TEST_F(ListBoxTest, RepaintingUnchangedLinesSendsNothing) {
    Fill(30);
    // Fill has already let the list paint, so the screen is up to date when the count is taken.
    const int flushes = D().Flushes();
    WinInvalidateRect(list_, nullptr, FALSE);
    win::RunUntilIdle();
    // The repaint changed no cell, so there was nothing to compose or send.
    EXPECT_EQ(D().Flushes(), flushes);
}

TEST_F(ListBoxTest, ALineReplacedUnderAnotherWindowShowsOnlyWhereUncovered) {
    Fill(30);
    // A frame over the first 20 columns of list lines 0 to 2.
    ULONG flags = FCF_TITLEBAR;
    HWND coverClient = NULLHANDLE;
    const HWND cover = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, kRecordingClass,
                                          "Cover", 0, NULLHANDLE, 0, &coverClient);
    ASSERT_NE(cover, NULLHANDLE);
    WinSetWindowPos(cover, NULLHANDLE, 0, (25 - 1 - RowOf(2)) * 16, 20 * 6, 4 * 16,
                    SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
    win::RunUntilIdle();
    const int row = RowOf(1);
    std::vector<win::Cell> covered;
    // Kept as they are before the change, to prove that the list paints nothing over the cover.
    for (int col = 0; col < 20; ++col) covered.push_back(D().CellAt(row, col));

    const std::string text = "Line two, replaced while a window covers its start";
    WinSendMsg(list_, LM_SETITEMTEXT, MPFROMSHORT(1), MPFROMP(text.c_str()));
    win::RunUntilIdle();
    for (int col = 0; col < 20; ++col) EXPECT_EQ(D().CellAt(row, col), covered[col]) << col;
    const int listCol = Col() - 2;
    // The loop walks screen columns, so the list's left edge is taken off to get the place in the
    // text. The text has 50 characters and reaches well past the 20 covered columns.
    for (int col = 20; col < listCol + static_cast<int>(text.size()); ++col) {
        EXPECT_EQ(D().CellAt(row, col).ch, static_cast<char32_t>(text[col - listCol])) << col;
    }

    WinDestroyWindow(cover);
    win::RunUntilIdle();
    int shownRow = 0;
    // With the cover gone the whole text has to be there in one piece, its start included, which
    // could not be painted earlier.
    ASSERT_TRUE(D().Find(text, &shownRow));
    EXPECT_EQ(shownRow, row);
}

TEST_F(ListBoxTest, HomeEndAndPagesMoveTheSelectionAndKeepItInView) {
    Fill(100);
    const LONG rows = win::WindowScreenBox(list_)->rows - 1;  // less the scroll bar
    struct Case {
        Key key;
        LONG selected;
        LONG top;
    };
    // The cases build on each other. With 10 rows, a page moves the selection by 9, so one line
    // stays in common: from 0 to 9, the last line in view, with the top still 0; then to 18, where
    // the top has to become 9. PageUp goes back to 9, which is already the top line, so nothing
    // scrolls. End gives 99 with top 90.
    const Case cases[] = {
        {Key::End, 99, 100 - rows},
        {Key::Home, 0, 0},
        {Key::PageDown, rows - 1, 0},
        {Key::PageDown, 2 * (rows - 1), 2 * (rows - 1) - rows + 1},
        {Key::PageUp, rows - 1, rows - 1},
    };
    for (const Case& c : cases) {
        D().PressKey(c.key);
        win::RunUntilIdle();
        EXPECT_EQ(Selection(), c.selected);
        EXPECT_EQ(LONGFROMMR(WinSendMsg(list_, LM_QUERYTOPINDEX, 0, 0)), c.top);
    }
    EXPECT_TRUE(D().Shows("Line " + std::to_string(rows)));
}

TEST_F(ListBoxTest, LeftAndRightScrollALongLineSideways) {
    std::string line;
    // Each turn adds one letter, so the loop ends at exactly 217 characters. The frame is 60
    // columns wide, so the line's end is out of view until it is scrolled.
    for (int i = 0; line.size() < 217; ++i) line += static_cast<char>('A' + i % 26);
    line.resize(217);
    WinSendMsg(list_, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
               MPFROMP(line.c_str()));
    win::RunUntilIdle();
    for (int i = 0; i < 200; ++i) D().PressKey(Key::Right);
    win::RunUntilIdle();
    // The end of the line shows, scrolled no further than its last character.
    const std::string row = D().Line(RowOf(0));
    EXPECT_NE(row.find(line.substr(200)), std::string::npos);
    D().PressKey(Key::Left);
    win::RunUntilIdle();
    EXPECT_NE(D().Line(RowOf(0)).find(line.substr(199, 18)), std::string::npos);
}

TEST_F(ListBoxTest, HoldsAndUpdates65535Lines) {
    // Each insert has to return the index of the new item, which is why Fill is not used here. The
    // highest index, 65534, still fits the 16 bits that MPFROMSHORT carries further down.
    for (int i = 0; i < 65535; ++i) {
        EXPECT_EQ(
            LONGFROMMR(WinSendMsg(list_, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                                  MPFROMP("Node: Initializing"))),
            i);
    }
    // One line too many gives a negative result instead of an index, and the count stays as it
    // was.
    EXPECT_LT(LONGFROMMR(WinSendMsg(list_, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                                    MPFROMP("more"))),
              0);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list_, LM_QUERYITEMCOUNT, 0, 0)), 65535);
    D().PressKey(Key::End);
    win::RunUntilIdle();
    EXPECT_EQ(Selection(), 65534);
    WinSendMsg(list_, LM_SETITEMTEXT, MPFROMSHORT(65534), MPFROMP("Node 65535: last"));
    win::RunUntilIdle();
    EXPECT_TRUE(D().Shows("Node 65535: last"));
}

}  // namespace

// Many lines in one message: in place among the others, the selection moving
// with its line, the screen showing them; more than the list holds is refused
// whole; a style set over a range marks exactly those lines.
TEST_F(ListBoxTest, ManyLinesInOneMessageAndOneStyleOverARange) {
    Fill(4);
    WinSendMsg(list_, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE));
    const char* texts[] = {"New A", "New B", "New C"};
    // Start index 1 and a count of 3. The result is the index of the first new line, here 1.
    LBOXINFO where{1, 3, 0, 0};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list_, LM_INSERTMULTITEMS, MPFROMP(&where), MPFROMP(texts))),
              1);
    EXPECT_EQ(Selection(), 5);  // "Line 3", three lines further down
    std::vector<std::string> lines;
    for (int i = 0; i < 7; ++i) {
        char buffer[32] = {};
        WinSendMsg(list_, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof buffer),
                   MPFROMP(buffer));
        lines.emplace_back(buffer);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Line 1", "New A", "New B", "New C", "Line 2",
                                               "Line 3", "Line 4"}));

    // Two styles of the program's own; the list only carries them, and
    // takes no style it was given no look for.
    const std::array<win::ItemLooks, 2> looks{};
    // Two looks make styles 1 and 2 known to the list, so style 3, which is kSecond + 1, has to be
    // refused both for a range and for a single item.
    WinSetItemLooks(looks);
    constexpr win::ItemStyle kFirst = 1;
    constexpr win::ItemStyle kSecond = 2;
    LBOXINFO styled{1, 3, 0, 0};
    EXPECT_EQ(WinSendMsg(list_, LM_SETITEMSTYLES, MPFROMP(&styled),
                         MPFROMLONG(static_cast<LONG>(kSecond))),
              TRUE);
    // This range would cover items 5 to 7, but the last of the seven items has index 6.
    LBOXINFO pastTheEnd{5, 3, 0, 0};
    EXPECT_EQ(WinSendMsg(list_, LM_SETITEMSTYLES, MPFROMP(&pastTheEnd),
                         MPFROMLONG(static_cast<LONG>(kFirst))),
              FALSE);
    EXPECT_EQ(WinSendMsg(list_, LM_SETITEMSTYLES, MPFROMP(&styled),
                         MPFROMLONG(static_cast<LONG>(kSecond + 1))),
              FALSE);
    EXPECT_EQ(WinSendMsg(list_, LM_SETITEMSTYLE, MPFROMLONG(1),
                         MPFROMLONG(static_cast<LONG>(kSecond + 1))),
              FALSE);
    win::RunUntilIdle();
    for (const char* text : {"Line 1", "New A", "New C", "Line 4"}) {
        int row = 0;
        int col = 0;
        ASSERT_TRUE(D().Find(text, &row, &col)) << text;
        // True for the inserted lines, which are the ones in the styled range; the others must not
        // have the second style.
        const bool stale = text[0] == 'N';
        EXPECT_EQ(D().CellAt(row, col).style == kSecond, stale) << text;
    }

    // With 7 lines in the list there is room for 65528 more, and this is 65529.
    std::vector<const char*> many(65535 - 7 + 1, "too many");
    LBOXINFO atEnd{LIT_END, static_cast<ULONG>(many.size()), 0, 0};
    EXPECT_LT(
        LONGFROMMR(WinSendMsg(list_, LM_INSERTMULTITEMS, MPFROMP(&atEnd), MPFROMP(many.data()))),
        0);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list_, LM_QUERYITEMCOUNT, 0, 0)), 7);
    // Only the count is lowered, so the list takes 65528 of the texts and is exactly full. The
    // first of them gets index 7.
    atEnd.ulItemCount -= 1;
    EXPECT_EQ(
        LONGFROMMR(WinSendMsg(list_, LM_INSERTMULTITEMS, MPFROMP(&atEnd), MPFROMP(many.data()))),
        7);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list_, LM_QUERYITEMCOUNT, 0, 0)), 65535);
}

namespace {

// A view shows some items in the owner's order; every index stays the
// item's, so replacing, selecting and the selection speak of items.
TEST_F(ListBoxTest, AViewShowsSomeItemsInItsOrderAndIndexesStayTheItems) {
    Fill(20);
    const LONG view[] = {14, 2, 7};
    WinSendMsg(list_, LM_SETVIEW, MPFROMLONG(3), MPFROMP(view));
    win::RunUntilIdle();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list_, LM_QUERYVIEWCOUNT, 0, 0)), 3);
    EXPECT_TRUE(D().Line(RowOf(0)).find("Line 15") != std::string::npos) << D().Text();
    EXPECT_TRUE(D().Line(RowOf(1)).find("Line 3") != std::string::npos);
    EXPECT_TRUE(D().Line(RowOf(2)).find("Line 8") != std::string::npos);
    EXPECT_FALSE(D().Shows("Line 1 "));
    // The arrows walk the view; the selection is an item.
    D().PressKey(Key::Down);
    D().PressKey(Key::Down);
    win::RunUntilIdle();
    EXPECT_EQ(Selection(), 2);
    // An item replaced by its index shows on its line of the view.
    WinSendMsg(list_, LM_SETITEMTEXT, MPFROMLONG(7), MPFROMP("Line eight"));
    win::RunUntilIdle();
    EXPECT_TRUE(D().Line(RowOf(2)).find("Line eight") != std::string::npos) << D().Text();
    // A hidden item cannot be selected; a view without the selected item clears it.
    WinSendMsg(list_, LM_SELECTITEM, MPFROMLONG(5), MPFROMLONG(TRUE));
    EXPECT_EQ(Selection(), 2);
    const LONG other[] = {7, 14};
    Log().clear();
    WinSendMsg(list_, LM_SETVIEW, MPFROMLONG(2), MPFROMP(other));
    // The queue is not run between LM_SETVIEW and these two checks, so the selection has to be
    // cleared and the owner told within the message itself.
    EXPECT_EQ(Selection(), LIT_NONE);
    EXPECT_EQ(Notifications(), std::vector<USHORT>{LN_SELECT});
    // No view: every item in its own order again.
    WinSendMsg(list_, LM_SETVIEW, 0, 0);
    win::RunUntilIdle();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list_, LM_QUERYVIEWCOUNT, 0, 0)), 20);
    EXPECT_TRUE(D().Line(RowOf(0)).find("Line 1 ") != std::string::npos) << D().Text();
}

// Marks bring a gutter to every line while any item is marked.
TEST_F(ListBoxTest, MarksShowInAGutterWhileAnyItemIsMarked) {
    Fill(5);
    // The gutter is two columns wide: a star and a blank before a marked line, two blanks before
    // the others, so the texts stay aligned.
    WinSendMsg(list_, LM_SETITEMMARK, MPFROMLONG(1), MPFROMLONG(TRUE));
    win::RunUntilIdle();
    EXPECT_TRUE(D().Line(RowOf(1)).find("* Line 2") != std::string::npos) << D().Text();
    EXPECT_TRUE(D().Line(RowOf(0)).find("  Line 1") != std::string::npos) << D().Text();
    WinSendMsg(list_, LM_CLEARMARKS, 0, 0);
    win::RunUntilIdle();
    EXPECT_FALSE(D().Shows("* Line")) << D().Text();
    EXPECT_FALSE(D().Shows("  Line 1")) << D().Text();  // the gutter went with the last mark
}

}  // namespace
