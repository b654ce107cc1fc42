// The one-key node actions and undo in the real program on the headless
// screen, over a real usernet file.
#include <cstdio>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "support/file_bytes.h"
#include "support/usernet_file.h"
#include "usernet/node_action_table.h"

using win::Key;

namespace {

constexpr LONG kStamp = 12 * 3600 + 34 * 60 + 56;  // the fixture's clock

class NodeActionsTest : public ProgramTest {
  protected:
    // A 3-node file with node 2 on a call, node 2 selected.
    void StartOnNode2() {
        Screen(80, 25);
        NodeRecord node2 = MakeRecord('D', "JOHN SMITH", "DENVER CO", "Door", "hi there");
        node2.lastUpdate = 100;
        MakeSettings(MakeUsernet(3, {MakeRecord(' ', "", "", "", ""), node2}));
        ClickOn("Node 2:");
    }
};

// Each key in either case asks about node 2 and its caller; the answer Yes
// stores the status with the time of day as Node Edit stamps it, and nothing
// else of the record changes.
TEST_F(NodeActionsTest, EachKeySetsItsStatusAfterAskingFirst) {
    struct Case {
        const char* key;
        const char* question;
        unsigned char status;
    };
    const Case cases[] = {
        {"x", "Drop node 2 (JOHN SMITH) to DOS now?", 'X'},
        {"W", "Drop node 2 (JOHN SMITH) to DOS after the call?", 'W'},
        {"o", "Take node 2 (JOHN SMITH) offline?", '0'},
        {"R", "Recycle node 2 (JOHN SMITH)?", 'R'},
    };
    for (const Case& c : cases) {
        StartOnNode2();
        Type(c.key);
        AnswerYes(c.question);
        Step([](win::HeadlessDisplay& d) { d.PressKey(Key::F3); });
        EXPECT_EQ(Run(), 0) << c.key;
        NodeRecord expected = MakeRecord('D', "JOHN SMITH", "DENVER CO", "Door", "hi there");
        expected.status = c.status;
        expected.lastUpdate = kStamp;
        EXPECT_EQ(EncodeNodeRecord(StoredRecord(2)), EncodeNodeRecord(expected)) << c.key;
        EXPECT_EQ(EncodeNodeRecord(StoredRecord(1)),
                  EncodeNodeRecord(MakeRecord(' ', "", "", "", "")));
        TearDown();
        SetUp();
    }
}

// Every action of the table korvane2-node's options are made from is a key
// here that asks its row's question and sets its row's status.
TEST_F(NodeActionsTest, EveryActionOfTheSharedTableIsAKeyThatSetsItsStatus) {
    for (const NodeActionEntry& action : kNodeActions) {
        if (action.withMessage) continue;  // asked for first: the test below
        SCOPED_TRACE(action.key);
        StartOnNode2();
        Type(std::string(1, action.key));
        AnswerYes(std::string(action.question) + " node 2 (JOHN SMITH)" + action.questionEnd);
        Step([](win::HeadlessDisplay& d) { d.PressKey(Key::F3); });
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(StoredRecord(2).status, action.status);
        TearDown();
        SetUp();
    }
}

TEST_F(NodeActionsTest, MessageIsAskedForThenSentWithTheStatus) {
    StartOnNode2();
    Type("m");
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Message to node 2 (JOHN SMITH):")) << d.Text();
        d.TypeText("Back in five, m");  // letters typed in the field are text, not actions
        d.PressKey(Key::Enter);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Send node 2 (JOHN SMITH) this message?")) << d.Text();
        EXPECT_TRUE(d.Shows("Back in five, m")) << d.Text();
        d.TypeChar(U'y');
    });
    Step([](win::HeadlessDisplay& d) { d.PressKey(Key::F3); });
    EXPECT_EQ(Run(), 0);
    const NodeRecord stored = StoredRecord(2);
    EXPECT_EQ(stored.status, 'M');
    EXPECT_EQ(FieldText(stored.message, sizeof stored.message), "Back in five, m");
    EXPECT_EQ(FieldText(stored.operation, sizeof stored.operation), "Door");  // not in capitals
}

TEST_F(NodeActionsTest, CancelAndNoWriteNothing) {
    StartOnNode2();
    const std::vector<unsigned char> before = ReadBytes(File("usernet.dat"));
    Type("m");
    Step([](win::HeadlessDisplay& d) { d.PressKey(Key::Escape); });  // the message dialog
    Type("x");
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Drop node 2 (JOHN SMITH) to DOS now?")) << d.Text();
        d.TypeChar(U'n');
    });
    Step([](win::HeadlessDisplay& d) { d.PressKey(Key::F3); });
    EXPECT_EQ(Run(), 0);
    const std::vector<unsigned char> after = ReadBytes(File("usernet.dat"));
    EXPECT_EQ(std::vector<unsigned char>(after.begin(), after.begin() + 8 + 3 * 189),
              std::vector<unsigned char>(before.begin(), before.begin() + 8 + 3 * 189));
}

// Undo takes back a Node Edit OK as well, byte for byte; once.
TEST_F(NodeActionsTest, UndoTakesBackANodeEditCommit) {
    StartOnNode2();
    const std::vector<unsigned char> before = ReadBytes(File("usernet.dat"));
    Key(Key::Enter);
    Step([](win::HeadlessDisplay& d) {
        ASSERT_TRUE(d.Shows("Korvane/2 Node Edit")) << d.Text();
        d.PressKey(Key::End);
        d.TypeText(" jr");  // no action from letters typed in the dialog
        d.PressKey(Key::Enter);
    });
    Step([this](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("Korvane/2 Node Edit")) << d.Text();
        EXPECT_EQ(FieldText(StoredRecord(2).name, 26), "JOHN SMITH JR");
        d.TypeChar(U'u');
    });
    AnswerYes("Put node 2 back as it was before the last write?");
    Type("u");
    ExpectBox("Nothing written in this run is left to undo.");
    Step([](win::HeadlessDisplay& d) { d.PressKey(Key::F3); });
    EXPECT_EQ(Run(), 0);
    const std::vector<unsigned char> after = ReadBytes(File("usernet.dat"));
    EXPECT_EQ(std::vector<unsigned char>(after.begin(), after.begin() + 8 + 3 * 189),
              std::vector<unsigned char>(before.begin(), before.begin() + 8 + 3 * 189));
}

// Undo refused because the file is not the one written (another renamed over
// it, or its node count rewritten in place) says that, not that the node
// changed: the record there may well still be as written.
TEST_F(NodeActionsTest, UndoIntoAnotherFileSaysTheFileChanged) {
    struct Case {
        const char* name;
        void (*change)(const std::string& path, const std::string& dir);
    };
    const Case cases[] = {
        {"renamed over",
         [](const std::string& path, const std::string& dir) {
             const std::string copy = dir + "/new.dat";
             WriteBytes(copy, ReadBytes(path));
             ASSERT_EQ(std::rename(copy.c_str(), path.c_str()), 0);
         }},
        {"another node count",
         [](const std::string& path, const std::string&) {
             std::vector<unsigned char> bytes = ReadBytes(path);
             bytes[2] = 4;  // the same bit areas for 4 nodes as for 3
             bytes.resize(bytes.size() + 189);
             WriteBytes(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartOnNode2();
        Type("x");
        AnswerYes("Drop node 2 (JOHN SMITH) to DOS now?");
        Step([this, &c](win::HeadlessDisplay&) {
            EXPECT_EQ(StoredRecord(2).status, 'X');
            c.change(File("usernet.dat"), File(""));
        });
        Wait(3000);  // the poller takes up the file
        Type("u");
        AnswerYes("Put node 2 back as it was before the last write?");
        ExpectBox("The usernet file has been replaced or given another");
        Step([](win::HeadlessDisplay& d) { d.PressKey(Key::F3); });
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(StoredRecord(2).status, 'X');
        TearDown();
        SetUp();
    }
}

}  // namespace
