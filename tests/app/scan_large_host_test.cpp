// --scan on a host of thousands of nodes: a turn builds the lines in view and
// a share of the rest, later turns on their own timer bring in the others
// (those the sysop has scrolled to first), and every change after that, a
// held record, a short file, a header rewritten in place or a file renamed
// over ours, shows on the next tick or two.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "class_style.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/usernet_file.h"

using win::ItemStyle;
using win::Key;

namespace {

constexpr unsigned kNodes = 5000;

std::string Placeholder(unsigned k) {
    return "Node " + std::to_string(k) + ": Initializing ListBox, please standby....";
}

std::string LineFor(unsigned k, const std::string& prefix) {
    return "Node " + std::to_string(k) + ": In DOOR, " + prefix + " " + std::to_string(k) +
           ", , No Operation Logged, No Message";
}

std::vector<NodeRecord> Named(unsigned count, const std::string& prefix) {
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= count; ++k) {
        records.push_back(MakeRecord('D', prefix + " " + std::to_string(k), "", "", ""));
    }
    return records;
}

unsigned ListCount() {
    return static_cast<unsigned>(LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYITEMCOUNT, 0, 0)));
}

// Lines that are neither a placeholder nor built from their own record of
// either file: a line built from bytes at another layout's offsets.
std::vector<unsigned> ForeignLines(const std::string& before, const std::string& after) {
    std::vector<unsigned> foreign;
    for (unsigned k = 1; k <= ListCount(); ++k) {
        const std::string line = ListLineOf(k);
        if (line != Placeholder(k) && line != LineFor(k, before) && line != LineFor(k, after)) {
            foreign.push_back(k);
        }
    }
    return foreign;
}

// Nodes in from..to whose line is not their record's.
std::vector<unsigned> NotTheirRecords(unsigned from, unsigned to, const std::string& prefix) {
    std::vector<unsigned> wrong;
    for (unsigned k = from; k <= to; ++k) {
        if (ListLineOf(k) != LineFor(k, prefix)) wrong.push_back(k);
    }
    return wrong;
}

unsigned PlaceholdersIn(unsigned from, unsigned to) {
    unsigned count = 0;
    for (unsigned k = from; k <= to; ++k) count += ListLineOf(k) == Placeholder(k) ? 1 : 0;
    return count;
}

ItemStyle StyleOf(const win::HeadlessDisplay& d, unsigned k) {
    int row = 0;
    int col = 0;
    if (!d.Find("Node " + std::to_string(k) + ":", &row, &col)) return win::kPlainItemStyle;
    return d.CellAt(row, col).style;
}

class ScanLargeHostTest : public ProgramTest {
  protected:
    std::string Start(unsigned nodes, LONG interval = 1000) {
        Screen(80, 25);
        const std::string path = MakeUsernet(nodes, Named(nodes, "CALLER"));
        MakeSettings(path, interval);
        g_app.scanEveryNode = true;
        return path;
    }
};

TEST_F(ScanLargeHostTest, FirstScreenThenEveryLineThenChangesFarDown) {
    const std::string path = Start(kNodes);
    std::unique_ptr<ChildLockHolder> node;
    Step([](win::HeadlessDisplay& d) {
        // The first turn: the lines in view are real.
        EXPECT_EQ(NotTheirRecords(1, 24, "CALLER"), std::vector<unsigned>{});
        EXPECT_TRUE(d.Shows(LineFor(9, "CALLER"))) << d.Text();
        const std::string last = ListLineOf(kNodes);
        EXPECT_TRUE(last == Placeholder(kNodes) || last == LineFor(kNodes, "CALLER")) << last;
    });
    Wait(100);  // the turns on their own timer, well before the next tick
    Step([&](win::HeadlessDisplay&) {
        EXPECT_EQ(NotTheirRecords(1, kNodes, "CALLER"), std::vector<unsigned>{});
        SetUsernetStatus(path, kNodes, 4000, 'P');
        SetUsernetStatus(path, kNodes, 4995, 'P');
        node = std::make_unique<ChildLockHolder>(path, RecordOffset(kNodes, 4995), kRecordSize);
        ASSERT_TRUE(node->holding());
    });
    Wait(1000);  // one tick
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(ListLineOf(4000).rfind("Node 4000: Paging SysOp, CALLER 4000", 0), 0u)
            << ListLineOf(4000);
        EXPECT_EQ(ListLineOf(4995), LineFor(4995, "CALLER"));
        EXPECT_EQ(d.Title(), "(1) Korvane/2 v1.12");
        d.PressKey(Key::End);
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, 4995), ClassStyle(DisplayClass::NotCurrent)) << d.Text();
        EXPECT_EQ(StyleOf(d, 4994), ClassStyle(DisplayClass::CallerOnLine));
        node->Release();
    });
    Wait(1000);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(ListLineOf(4995).rfind("Node 4995: Paging SysOp, CALLER 4995", 0), 0u)
            << ListLineOf(4995);
        EXPECT_EQ(StyleOf(d, 4995), ClassStyle(DisplayClass::NeedsSysop)) << d.Text();
        EXPECT_EQ(d.Title(), "(2) Korvane/2 v1.12");
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

// The sysop goes far down while lines are still to come: the next turn
// builds the lines now in view before those between.
struct FarDownCase {
    const char* name;
    const char* keys;  // typed; empty for the End key
    unsigned shown;    // a node that is then in view
};

class ScanFarDownTest : public ScanLargeHostTest,
                        public ::testing::WithParamInterface<FarDownCase> {};

constexpr unsigned kManyNodes = 20000;

TEST_P(ScanFarDownTest, TheViewIsBuiltBeforeTheLinesBetween) {
    const FarDownCase& c = GetParam();
    Start(kManyNodes);
    Step([&c](win::HeadlessDisplay& d) {
        ASSERT_EQ(ListLineOf(kManyNodes), Placeholder(kManyNodes))
            << "every line came with the first turn: the host is too small for this test";
        if (*c.keys == '\0') {
            d.PressKey(Key::End);
        } else {
            d.TypeText(c.keys);
            d.PressKey(Key::Enter);
        }
    });
    Wait(1);  // one turn of the lines' own timer
    Step([&c](win::HeadlessDisplay& d) {
        EXPECT_EQ(ListLineOf(c.shown), LineFor(c.shown, "CALLER"));
        EXPECT_TRUE(d.Shows(LineFor(c.shown, "CALLER"))) << d.Text();
        EXPECT_GT(PlaceholdersIn(1, c.shown - 30), 0u) << "nothing was left between";
    });
    Wait(200);
    Step([](win::HeadlessDisplay&) {
        EXPECT_EQ(NotTheirRecords(1, kManyNodes, "CALLER"), std::vector<unsigned>{});
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(Moves, ScanFarDownTest,
                         ::testing::Values(FarDownCase{"End", "", kManyNodes},
                                           FarDownCase{"GoToNode", "15000", 15000}),
                         [](const auto& param) { return std::string(param.param.name); });

// The file cut short: the lines of the records it no longer holds keep their
// text, shown not current, and come back when it is whole again.
TEST_F(ScanLargeHostTest, ARecordsLostToAShortFileDimAndComeBack) {
    const std::string path = Start(kNodes);
    const std::vector<unsigned char> whole = ReadBytes(path);
    Wait(100);
    Step([&](win::HeadlessDisplay& d) {
        ASSERT_EQ(NotTheirRecords(1, kNodes, "CALLER"), std::vector<unsigned>{});
        // Partway through node 4001's record.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(RecordOffset(kNodes, 4001) + 100)),
                  0);
        d.PressKey(Key::End);
    });
    Wait(1000);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(NotTheirRecords(1, kNodes, "CALLER"), std::vector<unsigned>{});
        EXPECT_EQ(StyleOf(d, kNodes - 1), ClassStyle(DisplayClass::NotCurrent)) << d.Text();
        EXPECT_EQ(StyleOf(d, kNodes - 5), ClassStyle(DisplayClass::NotCurrent));
        WriteBytes(path, whole);
        SetUsernetStatus(path, kNodes, kNodes - 1, 'P');
    });
    Wait(1000);
    Wait(100);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(ListLineOf(kNodes - 1).rfind("Node 4999: Paging SysOp, CALLER 4999", 0), 0u)
            << ListLineOf(kNodes - 1);
        EXPECT_EQ(StyleOf(d, kNodes - 1), ClassStyle(DisplayClass::NeedsSysop)) << d.Text();
        EXPECT_EQ(StyleOf(d, kNodes - 5), ClassStyle(DisplayClass::CallerOnLine));
        EXPECT_EQ(NotTheirRecords(1, kNodes - 2, "CALLER"), std::vector<unsigned>{});
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

// The header rewritten in place with another node count while lines are
// still to come: no line is built from the old layout's offsets, and the new
// count is taken up, the selection kept.
struct RewriteCase {
    const char* name;
    unsigned nodes;
};

class ScanRewriteTest : public ScanLargeHostTest,
                        public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(ScanRewriteTest, NoLineOfTheOldLayoutAndTheNewCountTakenUp) {
    const unsigned to = GetParam().nodes;
    const std::string path = Start(kManyNodes);
    Type("12");
    Key(Key::Enter);  // node 12 selected
    Step([&](win::HeadlessDisplay&) {
        ASSERT_EQ(g_app.selectedNode, 12u);
        ASSERT_EQ(ListLineOf(kManyNodes), Placeholder(kManyNodes));
        WriteBytes(path, UsernetImage(152, to, Named(to, "NEW")));
    });
    Wait(100);  // turns of the lines' timer, no tick
    Step([](win::HeadlessDisplay&) {
        EXPECT_EQ(ForeignLines("CALLER", "NEW"), std::vector<unsigned>{});
    });
    Wait(1000);
    Wait(200);
    Step([to](win::HeadlessDisplay&) {
        EXPECT_EQ(g_app.nodeCount, to);
        EXPECT_EQ(ListCount(), to);
        EXPECT_EQ(g_app.selectedNode, 12u);
        EXPECT_EQ(NotTheirRecords(1, to, "NEW"), std::vector<unsigned>{});
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, ScanRewriteTest,
                         ::testing::Values(RewriteCase{"Grown", kManyNodes + 8},
                                           RewriteCase{"Shrunk", kManyNodes - 8}),
                         [](const auto& param) { return std::string(param.param.name); });

// A file renamed over ours with the same header: only the look at the path
// tells, made about once a second even at a short interval.
TEST_F(ScanLargeHostTest, AFileRenamedOverOursIsFollowedWithinASecond) {
    const std::string path = Start(kNodes, 100);
    Wait(100);
    Step([&](win::HeadlessDisplay&) {
        ASSERT_EQ(NotTheirRecords(1, kNodes, "CALLER"), std::vector<unsigned>{});
        const std::string fresh = File("usernet.new");
        WriteBytes(fresh, UsernetImage(152, kNodes, Named(kNodes, "NEW")));
        ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
    });
    Wait(1300);
    Step([](win::HeadlessDisplay&) {
        EXPECT_EQ(NotTheirRecords(1, kNodes, "NEW"), std::vector<unsigned>{});
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

}  // namespace
