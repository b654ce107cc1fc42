// Finding a node among hundreds: N goes to the next node that needs the
// sysop, G or a digit opens Go to Node, the wheel scrolls the list, and the
// terminal's title counts the paging nodes.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "support/usernet_file.h"

using win::Key;

namespace {

constexpr unsigned kNodes = 60;

// Node 40 pages, nodes 10 and 50 have a drop pending; the rest are free.
std::vector<NodeRecord> Host() {
    // Record k goes in at index k - 1, so a test that changes one node's record afterwards must
    // subtract one.
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= kNodes; ++k) {
        const unsigned char code = k == 40 ? 'P' : (k == 10 || k == 50) ? 'X' : ' ';
        records.push_back(MakeRecord(code, "N" + std::to_string(k), "", "", ""));
    }
    return records;
}

class FindNodeTest : public ProgramTest {
  protected:
    // The 100 given to MakeSettings is the poll interval in milliseconds and one node is read per
    // tick, so a whole pass takes 100 * 60 = 6000 ms. Without the wait the later nodes would still
    // be unread placeholders, and neither N nor the title's count could take node 40 into account.
    void StartAndReadEveryNode() {
        Screen(80, 25);
        MakeSettings(MakeUsernet(kNodes, Host()), 100);
        Wait(100 * kNodes);
    }
    // Queues a check that runs during Run(), after the steps queued before it. This function has
    // returned by then, so k is captured by value. The line must also be on the screen, which
    // proves that the list scrolled to a node far down.
    void ExpectSelected(unsigned k) {
        Step([k](win::HeadlessDisplay& d) {
            EXPECT_EQ(g_app.selectedNode, k);
            EXPECT_TRUE(d.Shows("Node " + std::to_string(k) + ":")) << d.Text();
        });
    }
};

TEST_F(FindNodeTest, NSelectsThePagingNodeFirstThenThePendingDrops) {
    StartAndReadEveryNode();
    Step([](win::HeadlessDisplay& d) {
        // The count is 1 for node 40; the pending drops of nodes 10 and 50 are not counted.
        EXPECT_EQ(d.Title(), "(1) Korvane/2 v1.12");
        EXPECT_TRUE(d.Shows("Korvane/2 v1.12"));
        EXPECT_FALSE(d.Shows("(1) Korvane/2")) << "the frame's title stays";
        d.TypeChar('n');
    });
    ExpectSelected(40);
    Step([](win::HeadlessDisplay& d) { d.TypeChar('N'); });
    // Were pending drops taken in turn with paging nodes, this second press would have gone on to
    // node 50.
    ExpectSelected(40);  // the one paging node, again
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

TEST_F(FindNodeTest, WithNoNodePagingNGoesRoundThePendingDrops) {
    Screen(80, 25);
    std::vector<NodeRecord> records = Host();
    // Index 39 is node 40, now free, which leaves nodes 10 and 50 as the ones N can find.
    records[39] = MakeRecord(' ', "N40", "", "", "");
    MakeSettings(MakeUsernet(kNodes, records), 100);
    Wait(100 * kNodes);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Title(), "Korvane/2 v1.12");
        d.TypeChar('n');
    });
    ExpectSelected(10);
    Step([](win::HeadlessDisplay& d) { d.TypeChar('n'); });
    ExpectSelected(50);
    Step([](win::HeadlessDisplay& d) { d.TypeChar('n'); });
    // After node 50 the search wraps past the end of the list, back to node 10.
    ExpectSelected(10);
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

TEST_F(FindNodeTest, TypingANumberGoesToThatNode) {
    StartAndReadEveryNode();
    // The 5 that opens the prompt also counts as its first digit, or Enter would go to node 7.
    Type("57");
    Key(Key::Enter);
    ExpectSelected(57);
    Step([](win::HeadlessDisplay& d) {
        d.TypeChar('g');
        d.TypeText("3");
        d.PressKey(Key::Enter);
    });
    ExpectSelected(3);
    // Enter now edits the node gone to.
    Key(Key::Enter);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Node Edit")) << d.Text();
        EXPECT_TRUE(d.Shows("N3"));
        d.PressKey(Key::Escape);
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

TEST_F(FindNodeTest, ANumberWithNoNodeSaysSoAndThePromptStays) {
    StartAndReadEveryNode();
    // One past the last node, the smallest number that is too high.
    Type("61");
    Key(Key::Enter);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("There is no node 61.")) << d.Text();
        EXPECT_TRUE(d.Shows("The nodes are 1 to 60."));
        d.PressKey(Key::Enter);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Go to Node")) << d.Text();
        // 0 means that no node is selected: the refused number has not moved the selection.
        EXPECT_EQ(g_app.selectedNode, 0u);
        d.PressKey(Key::Escape);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("Go to Node"));
        EXPECT_EQ(g_app.selectedNode, 0u);
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(FindNodeTest, TheWheelScrollsTheListAndLeavesTheSelection) {
    StartAndReadEveryNode();
    Key(Key::Down);  // node 1 selected
    Step([](win::HeadlessDisplay& d) {
        int row = 0, col = 0;
        ASSERT_TRUE(d.Find("Node 1:", &row, &col));
        for (int notch = 0; notch < 4; ++notch) d.Wheel(row, col, false);
    });
    Step([](win::HeadlessDisplay& d) {
        // Four notches of three lines each make 12. The index counts from zero, so node 13 is the
        // top line.
        EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYTOPINDEX, 0, 0)), 12);
        EXPECT_FALSE(d.Shows("Node 12:"));
        EXPECT_TRUE(d.Shows("Node 13:")) << d.Text();
        EXPECT_EQ(g_app.selectedNode, 1u);
        int row = 0, col = 0;
        // Node 1 has scrolled away, so the pointer needs a line that is still shown. One notch up
        // then gives 12 - 3 = 9.
        ASSERT_TRUE(d.Find("Node 13:", &row, &col));
        d.Wheel(row, col, true);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYTOPINDEX, 0, 0)), 9);
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(FindNodeTest, TheTitleCountsEveryPagingNodeAndGoesBackWhenNonePages) {
    Screen(80, 25);
    std::vector<NodeRecord> records = Host();
    // Index 4 is node 5, which with node 40 makes two paging nodes.
    records[4] = MakeRecord('P', "N5", "", "", "");
    const std::string path = MakeUsernet(kNodes, records);
    MakeSettings(path, 100);
    Wait(100 * kNodes);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Title(), "(2) Korvane/2 v1.12");
        SetUsernetStatus(path, kNodes, 5, ' ');
        SetUsernetStatus(path, kNodes, 40, ' ');
    });
    // The statuses were changed in the file alone, so another whole pass is needed to be sure that
    // both nodes have been read again.
    Wait(100 * kNodes);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Title(), "Korvane/2 v1.12");
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

}  // namespace
