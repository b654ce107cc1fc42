// The Node Edit dialog over a real usernet file.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "monitor/record_update.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "support/file_bytes.h"
#include "support/usernet_file.h"

using win::Key;

namespace {

constexpr LONG kStamp = 12 * 3600 + 34 * 60 + 56;  // the fixture's clock

NodeRecord WithTime(NodeRecord record, LONG lastUpdate) {
    record.lastUpdate = lastUpdate;
    return record;
}

std::vector<NodeRecord> Blank(unsigned nodes) {
    return std::vector<NodeRecord>(nodes, MakeRecord(' ', "", "", "", ""));
}

bool Selected(const win::HeadlessDisplay& d, unsigned k) {
    int row = 0;
    int col = 0;
    return d.Find("Node " + std::to_string(k) + ":", &row, &col) &&
           (d.CellAt(row, col).attr & win::kAttrSelected) != 0;
}

class NodeEditTest : public ProgramTest {
  protected:
    // Starts on a 3-node file with node 2 as given, and opens node 2.
    void OpenNode2(const NodeRecord& node2, int cols = 80, int rows = 25, unsigned nodes = 3) {
        Screen(cols, rows);
        MakeSettings(MakeUsernet(nodes, {MakeRecord(' ', "", "", "", ""), node2}));
        ClickOn("Node 2:");
        Key(Key::Enter);
    }
};

TEST_F(NodeEditTest, OpensWithTheRecordsStatusChecked) {
    OpenNode2(MakeRecord('D', "JOHN SMITH", "DENVER CO", "Reading", "hello"));
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Node Edit")) << d.Text();
        EXPECT_TRUE(d.Shows("(•) In Door")) << d.Text();
        EXPECT_TRUE(d.Shows("JOHN SMITH"));
        EXPECT_TRUE(d.Shows("DENVER CO"));
        EXPECT_TRUE(d.Shows("Reading"));
        d.PressKey(Key::Escape);
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(NodeEditTest, UnknownStatusIsReportedAndNothingIsChecked) {
    OpenNode2(MakeRecord('I', "", "", "", ""));
    ExpectBox("Unknown Flag Encountered");
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Node Edit")) << d.Text();
        EXPECT_FALSE(d.Shows("(•)"));
        d.PressKey(Key::Escape);
    });
    EXPECT_EQ(Run(), 0);
}

struct TimeCase {
    LONG lastUpdate;
    const char* text;
    int cols, rows;
};

class LastUpdateTest : public NodeEditTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(LastUpdateTest, DrawsTheTimeRightOfItsLabel) {
    const TimeCase c = GetParam();
    OpenNode2(WithTime(MakeRecord('A', "", "", "", ""), c.lastUpdate), c.cols, c.rows);
    Step([&](win::HeadlessDisplay& d) {
        int labelRow = 0, labelCol = 0, row = 0, col = 0;
        ASSERT_TRUE(d.Find("Last Update:", &labelRow, &labelCol)) << d.Text();
        ASSERT_TRUE(d.Find(c.text, &row, &col)) << d.Text();
        EXPECT_EQ(row, labelRow);
        EXPECT_GT(col, labelCol + 11);      // after the colon
        EXPECT_LE(col, labelCol + 11 + 3);  // and close beside it
        d.PressKey(Key::Escape);
    });
    EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(Times, LastUpdateTest,
                         ::testing::Values(TimeCase{1 * 3600 + 2 * 60 + 5, "01:02:05", 80, 25},
                                           TimeCase{0, "00:00:00", 80, 25},
                                           TimeCase{24 * 3600 - 1, "23:59:59", 132, 40},
                                           TimeCase{25 * 3600, "25:00:00", 132, 40},
                                           TimeCase{1 * 3600 + 2 * 60 + 5, "01:02:05", 132, 40}));

TEST_F(NodeEditTest, DropToDosNowIsStoredAsXAndShowsOnTheNextPoll) {
    OpenNode2(MakeRecord('D', "JOHN SMITH", "DENVER CO", "", ""));
    ClickOn("DTD / NOW!");
    Key(Key::Enter);
    Step([](win::HeadlessDisplay& d) { EXPECT_FALSE(d.Shows("Korvane/2 Node Edit")) << d.Text(); });
    Wait(3000);  // a full pass over the three nodes
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Node 2: Drop to DOS NOW!, JOHN SMITH, DENVER CO")) << d.Text();
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
    const NodeRecord stored = StoredRecord(2);
    EXPECT_EQ(stored.status, 'X');
    EXPECT_EQ(stored.lastUpdate, kStamp);
}

TEST_F(NodeEditTest, WritesTheRecordReadAtOpeningWithTheEditsWhileTheListKeepsRefreshing) {
    OpenNode2(MakeRecord('D', "JOHN SMITH", "DENVER CO", "Door", "hi there"), 80, 25, 8);
    // While the dialog is open a node rewrites node 2 and node 3 in the file.
    Step([this](win::HeadlessDisplay&) {
        NodeRecord later2 = MakeRecord('T', "JOHN SMITH", "BOULDER", "Upload", "");
        NodeRecord later3 = MakeRecord('H', "ANN LEE", "TAOS", "", "");
        const std::string path = File("usernet.dat");
        std::vector<unsigned char> bytes = ReadBytes(path);
        const RecordImage image2 = EncodeNodeRecord(later2);
        const RecordImage image3 = EncodeNodeRecord(later3);
        std::copy(image2.begin(), image2.end(), bytes.begin() + RecordOffset(8, 2));
        std::copy(image3.begin(), image3.end(), bytes.begin() + RecordOffset(8, 3));
        WriteBytes(path, bytes);
    });
    unsigned polls = 0;
    CountPolls(7000, &polls);
    Step([](win::HeadlessDisplay& d) {
        // Name field has the focus: replace the name, keep the rest.
        d.PressKey(Key::End);
        for (int i = 0; i < 30; ++i) d.PressKey(Key::Backspace);
        d.TypeText("smith");
        d.PressKey(Key::Enter);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("Korvane/2 Node Edit"));
        EXPECT_TRUE(d.Shows("Node 3: Handling Mail, ANN LEE, TAOS")) << d.Text();
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(polls, 7u);
    const NodeRecord stored = StoredRecord(2);
    EXPECT_EQ(stored.status, 'D');
    EXPECT_EQ(FieldText(stored.name, sizeof stored.name), "SMITH");
    EXPECT_EQ(FieldText(stored.city, sizeof stored.city), "DENVER CO");
    EXPECT_EQ(FieldText(stored.operation, sizeof stored.operation), "DOOR");
    EXPECT_EQ(FieldText(stored.message, sizeof stored.message), "hi there");
    EXPECT_EQ(stored.lastUpdate, kStamp);
}

TEST_F(NodeEditTest, NameFieldRefusesThe26thCharacter) {
    OpenNode2(MakeRecord('A', "", "", "", ""));
    Type("abcdefghijklmnopqrstuvwxyz");
    Key(Key::Enter);
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
    const NodeRecord stored = StoredRecord(2);
    EXPECT_EQ(FieldText(stored.name, sizeof stored.name), "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

// A file renamed over ours with another node count gets a new list. The node
// selected before is selected on it again, so Enter edits the line shown
// selected; one past the new end is selected no more, and Enter asks for a
// selection as at start-up (it was a critical error).
class ReplacedListTest : public ProgramTest,
                         public ::testing::WithParamInterface<std::array<unsigned, 3>> {};

TEST_P(ReplacedListTest, SelectionOnTheListBuiltForAReplacingFile) {
    const auto [before, after, selected] = GetParam();
    Screen(80, 25);
    const std::string path = MakeUsernet(before);
    MakeSettings(path);
    ClickOn("Node " + std::to_string(selected) + ":");
    Step([&, selected = selected, after = after](win::HeadlessDisplay&) {
        EXPECT_EQ(g_app.selectedNode, selected);
        WriteBytes(File("new.dat"), UsernetImage(152, after, Blank(after)));
        ASSERT_EQ(std::rename(File("new.dat").c_str(), path.c_str()), 0);
    });
    Wait(1000 * before);  // a pass at the least
    Step([after = after, selected = selected](win::HeadlessDisplay& d) {
        EXPECT_EQ(g_app.nodeCount, after);
        EXPECT_TRUE(d.Shows("Node " + std::to_string(after) + ":")) << d.Text();
        EXPECT_EQ(Selected(d, selected), selected <= after) << d.Text();
        d.PressKey(Key::Enter);
    });
    if (selected <= after) {
        Step([selected = selected](win::HeadlessDisplay& d) {
            EXPECT_EQ(g_app.selectedNode, selected);
            EXPECT_TRUE(d.Shows("Korvane/2 Node Edit")) << d.Text();
            d.PressKey(Key::Escape);
        });
    } else {
        ExpectBox("Use up/down arrows or mouse to");
    }
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

// Nodes before, after, the node selected.
INSTANTIATE_TEST_SUITE_P(Counts, ReplacedListTest,
                         ::testing::Values(std::array<unsigned, 3>{5, 3, 5},
                                           std::array<unsigned, 3>{5, 3, 2},
                                           std::array<unsigned, 3>{3, 5, 2}));

// The list built anew under an open Node Edit: OK writes the node it was
// opened for, into the new file.
TEST_F(NodeEditTest, EditGoesIntoAReplacingFileWithAnotherNodeCount) {
    OpenNode2(MakeRecord('D', "OLD", "", "", ""));
    const std::string path = File("usernet.dat");
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Node Edit")) << d.Text();
        WriteBytes(File("new.dat"), UsernetImage(152, 5, Blank(5)));
        ASSERT_EQ(std::rename(File("new.dat").c_str(), path.c_str()), 0);
    });
    Wait(4000);  // the poller follows the new file under the dialog
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(g_app.nodeCount, 5u);
        d.TypeText("edited");
        d.PressKey(Key::Enter);
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
    const std::vector<unsigned char> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), RecordOffset(5, 2) + kRecordSize);
    RecordImage image{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(RecordOffset(5, 2)), kRecordSize,
                image.begin());
    // The record read when the dialog opened, with the name typed on to it.
    EXPECT_EQ(FieldText(DecodeNodeRecord(image).name, 26), "OLDEDITED");
}

}  // namespace
