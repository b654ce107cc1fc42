// A node with a caller whose record has not been updated for longer than the
// limit is shown in a look of its own, judged by the record's time of day
// against the local time, across midnight, and again as time passes with no
// write at all. Its text stays the status line.
#include <ctime>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "class_style.h"
#include "platform/dos/doscalls.h"
#include "program_fixture.h"
#include "support/usernet_file.h"
#include "usernet/display_class.h"

using win::ItemStyle;
using win::Key;

namespace {

constexpr LONG At(int h, int m) {
    return h * 3600 + m * 60;
}

// Pins the test clock to today's h:m:00 local time.
void ClockAt(int h, int m) {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 22;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_isdst = -1;
    DosSetClockForTesting(std::mktime(&tm));
}

NodeRecord At(NodeRecord record, LONG lastUpdate) {
    record.lastUpdate = lastUpdate;
    return record;
}

ItemStyle StyleOf(const win::HeadlessDisplay& d, unsigned k) {
    int row = 0;
    int col = 0;
    if (!d.Find("Node " + std::to_string(k) + ":", &row, &col)) return win::kPlainItemStyle;
    return d.CellAt(row, col).style;
}

struct HungCase {
    const char* what;
    int nowH, nowM;
    // Nodes 1 to 4: a caller 31 minutes old, one 29 minutes old, a paging
    // node 31 minutes old (it stays a page), a free node hours old.
    LONG old31, old29, paging31, freeOld;
};

const HungCase kCases[] = {
    {"midday", 12, 40, At(12, 9), At(12, 11), At(12, 9), At(3, 0)},
    {"across midnight", 0, 10, At(23, 39), At(23, 41), At(23, 39), At(20, 0)},
};

class ProbablyHungTest : public ProgramTest, public ::testing::WithParamInterface<HungCase> {};

TEST_P(ProbablyHungTest, ACallerOlderThanTheLimitLooksHungAndOneYoungerTurnsSoWithNoWrite) {
    const HungCase& c = GetParam();
    ClockAt(c.nowH, c.nowM);
    Screen(132, 40);
    MakeSettings(MakeUsernet(4, {At(MakeRecord('D', "ANN", "OSLO", "", ""), c.old31),
                                 At(MakeRecord('T', "BOB", "RIGA", "", ""), c.old29),
                                 At(MakeRecord('P', "CY", "BERN", "", ""), c.paging31),
                                 At(MakeRecord(' ', "", "", "", ""), c.freeOld)}),
                 1000, 0, SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    Wait(4000);  // a whole pass
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, 1), ClassStyle(DisplayClass::ProbablyHung)) << d.Text();
        EXPECT_EQ(StyleOf(d, 2), ClassStyle(DisplayClass::CallerOnLine));
        EXPECT_EQ(StyleOf(d, 3), ClassStyle(DisplayClass::NeedsSysop));
        EXPECT_EQ(StyleOf(d, 4), ClassStyle(DisplayClass::Free));
        // Only the look differs: the lines are the status lines.
        EXPECT_TRUE(d.Shows("Node 1: In DOOR, ANN, OSLO, No Operation Logged, No Message"));
        EXPECT_TRUE(d.Shows("Node 3: Paging SysOp, CY, BERN, No Operation Logged, No Message"));
    });
    // Two minutes on, node 2 is 31 minutes old: no write, yet its look
    // changes at its next poll.
    Step([&c](win::HeadlessDisplay&) { ClockAt(c.nowH, c.nowM + 2); });
    Wait(4000);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, 2), ClassStyle(DisplayClass::ProbablyHung)) << d.Text();
        EXPECT_TRUE(d.Shows("Node 2: File Transfer, BOB, RIGA, No Operation Logged, No Message"));
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ProbablyHungTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) {
                             return std::string(test.param.nowH == 0 ? "AcrossMidnight" : "Midday");
                         });

// With --scan every tick judges every node: on a small host, and on a large
// one where the caller's line is built by a turn after the first and no tick
// reads its record as changed again.
class ScanHungTest : public ProgramTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ScanHungTest, AnUnchangedCallerTurnsHungAtTheNextTick) {
    const unsigned nodes = GetParam();
    ClockAt(12, 40);
    g_app.scanEveryNode = true;
    Screen(132, 40);
    std::vector<NodeRecord> records(nodes - 1, MakeRecord(' ', "", "", "", ""));
    records.push_back(At(MakeRecord('C', "ANN", "OSLO", "", ""), At(12, 11)));
    MakeSettings(MakeUsernet(nodes, records), 1000, 0, SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    Key(Key::End);
    Wait(1000);
    Step([nodes](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, nodes), ClassStyle(DisplayClass::SysopBusy)) << d.Text();
        ClockAt(12, 42);
    });
    Wait(1000);
    Step([nodes](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, nodes), ClassStyle(DisplayClass::ProbablyHung)) << d.Text();
        EXPECT_TRUE(d.Shows("Node " + std::to_string(nodes) + ": SysOp Chat, ANN, OSLO"))
            << d.Text();
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ScanHungTest, ::testing::Values(3u, 5000u),
                         [](const auto& test) { return std::to_string(test.param) + "Nodes"; });

// With the limit at 0 nothing is ever judged so, however old.
TEST_F(ProgramTest, NoNodeLooksHungWithTheLimitOff) {
    g_app.hungAfterMinutes = 0;  // as --hung-after 0 sets it
    Screen(132, 40);
    MakeSettings(MakeUsernet(1, {At(MakeRecord('D', "ANN", "OSLO", "", ""), At(1, 0))}), 1000, 0,
                 SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    Wait(2000);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, 1), ClassStyle(DisplayClass::CallerOnLine)) << d.Text();
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

}  // namespace
