// --scan: each tick reads every node, so the first screen shows every node
// and a change anywhere shows on the next tick; without it the poller goes
// round one node a tick.
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "class_style.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "support/other_process.h"
#include "support/usernet_file.h"

using win::Key;

namespace {

constexpr unsigned kNodes = 250;

std::vector<NodeRecord> Callers() {
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= kNodes; ++k) {
        records.push_back(MakeRecord('D', "CALLER " + std::to_string(k), "", "", ""));
    }
    return records;
}

struct ScanCase {
    const char* name;
    bool scan;
};

class ScanTest : public ProgramTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, FirstScreenAndAChangeFarDownTheList) {
    const bool scan = GetParam().scan;
    Screen(80, 25);
    const std::string path = MakeUsernet(kNodes, Callers());
    MakeSettings(path, 1000);
    g_app.scanEveryNode = scan;
    Step([&](win::HeadlessDisplay&) {
        // The list is built and its first poll made.
        EXPECT_EQ(ListLineOf(1), "Node 1: In DOOR, CALLER 1, , No Operation Logged, No Message");
        const std::string last = "Node 250: In DOOR, CALLER 250, , No Operation Logged, No Message";
        if (scan) {
            EXPECT_EQ(ListLineOf(kNodes), last);
        } else {
            EXPECT_EQ(ListLineOf(kNodes), "Node 250: Initializing ListBox, please standby....");
        }
        SetUsernetStatus(path, kNodes, 200, 'P');
    });
    Wait(1000);  // one tick
    Step([&](win::HeadlessDisplay& d) {
        if (scan) {
            EXPECT_EQ(ListLineOf(200).rfind("Node 200: Paging SysOp, CALLER 200", 0), 0u)
                << ListLineOf(200);
            EXPECT_EQ(d.Title(), "(1) Korvane/2 v1.12");
            EXPECT_EQ(d.Bells(), 1);
        } else {
            EXPECT_EQ(ListLineOf(200), "Node 200: Initializing ListBox, please standby....");
            EXPECT_EQ(d.Title(), "Korvane/2 v1.12");
            EXPECT_EQ(g_app.pollCursor, 3u);  // nodes 1 and 2 so far
        }
        d.TypeChar('n');
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(g_app.selectedNode, scan ? 200u : 0u);
        if (scan) {
            EXPECT_TRUE(d.Shows("Node 200: Paging SysOp")) << d.Text();
        }
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(Polls, ScanTest,
                         ::testing::Values(ScanCase{"Scan", true}, ScanCase{"RoundRobin", false}),
                         [](const auto& param) { return std::string(param.param.name); });

// A record a node holds under its write lock is not taken: its line keeps
// its text, not current, until a tick after the lock is gone.
TEST_F(ProgramTest, ScanLeavesARecordHeldByANodeUntilItIsFree) {
    Screen(80, 25);
    const std::string path = MakeUsernet(8, Callers());
    MakeSettings(path, 1000);
    g_app.scanEveryNode = true;
    std::unique_ptr<ChildLockHolder> node;
    Step([&](win::HeadlessDisplay&) {
        EXPECT_EQ(ListLineOf(3), "Node 3: In DOOR, CALLER 3, , No Operation Logged, No Message");
        SetUsernetStatus(path, 8, 3, 'P');
        SetUsernetStatus(path, 8, 5, 'P');
        node = std::make_unique<ChildLockHolder>(path, RecordOffset(8, 3), kRecordSize);
        ASSERT_TRUE(node->holding());
    });
    Wait(1000);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(ListLineOf(3), "Node 3: In DOOR, CALLER 3, , No Operation Logged, No Message");
        EXPECT_EQ(ListLineOf(5).rfind("Node 5: Paging SysOp", 0), 0u) << ListLineOf(5);
        int row = 0, col = 0;
        ASSERT_TRUE(d.Find("Node 3:", &row, &col));
        EXPECT_EQ(d.CellAt(row, col).style, ClassStyle(DisplayClass::NotCurrent));
        node->Release();
    });
    Wait(1000);
    Step([&](win::HeadlessDisplay&) {
        EXPECT_EQ(ListLineOf(3).rfind("Node 3: Paging SysOp", 0), 0u) << ListLineOf(3);
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

}  // namespace
