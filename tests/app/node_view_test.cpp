// The Keys window, search, filter, sort and tags of the node list, in the
// real program on the headless screen over a real usernet file.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "support/file_bytes.h"
#include "support/usernet_file.h"
#include "usernet/node_record.h"

using win::Key;

namespace {

constexpr unsigned kNodes = 250;
constexpr LONG kNow = 12 * 3600 + 34 * 60 + 56;  // the fixture's clock

// 250 nodes: every node a caller in OSLO but node 200 in TROMSØ (code page
// 437 has no Ø: TROMSDAL), nodes 17, 90 and 233 paging, node 5 down, node 8
// in MÜNCHEN; node 120's record is the oldest.
std::vector<NodeRecord> Host() {
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= kNodes; ++k) {
        const unsigned char code = (k == 17 || k == 90 || k == 233) ? 'P' : k == 5 ? '0' : 'D';
        const std::string city = k == 200 ? "TROMSDAL"
                                 : k == 8 ? "M\x9A"
                                            "NCHEN"
                                          : "OSLO";
        NodeRecord r = MakeRecord(code, "CALLER " + std::to_string(1000 - k), city, "", "");
        r.lastUpdate = kNow - 60 - static_cast<LONG>(k % 7);  // within the hung-after time
        if (k == 120) r.lastUpdate = kNow - 20 * 60;
        records.push_back(r);
    }
    return records;
}

LONG Shown() {
    return LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYVIEWCOUNT, 0, 0));
}

// The list's first row, under the menu bar.
std::string TopLine(win::HeadlessDisplay& d) {
    int row = 0;
    if (!d.Find("Options", &row)) return {};
    return d.Line(row + 1);
}

void WriteRecord(const std::string& path, unsigned k, const NodeRecord& record) {
    const RecordImage image = EncodeNodeRecord(record);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(RecordOffset(kNodes, k)));
    file.write(reinterpret_cast<const char*>(image.data()), image.size());
}

class NodeViewTest : public ProgramTest {
  protected:
    void StartAndReadEveryNode(int cols = 80, int rows = 25) {
        Screen(cols, rows);
        path_ = MakeUsernet(kNodes, Host());
        MakeSettings(path_, 100);
        Wait(100 * (kNodes + 1));
    }
    void Quit() {
        Step([](win::HeadlessDisplay& d) { d.PressKey(Key::F3); });
        EXPECT_EQ(Run(), 0);
    }
    std::string path_;
};

// F1 and ? open the Keys window, Esc closes it; Alt+H still gives Help's text.
TEST_F(NodeViewTest, F1AndQuestionMarkOpenTheKeysWindow) {
    for (const bool f1 : {true, false}) {
        StartAndReadEveryNode();
        Step([f1](win::HeadlessDisplay& d) { f1 ? d.PressKey(Key::F1) : d.TypeChar(U'?'); });
        Step([](win::HeadlessDisplay& d) {
            EXPECT_TRUE(d.Shows("Korvane/2 keys")) << d.Text();
            EXPECT_TRUE(d.Shows("search: Down and Up go to the next")) << d.Text();
            d.PressKey(Key::End);  // the last lines: the options and the man page
        });
        Step([](win::HeadlessDisplay& d) {
            EXPECT_TRUE(d.Shows("--scan   read every node on each tick")) << d.Text();
            EXPECT_TRUE(d.Shows("man korvane2")) << d.Text();
            d.PressKey(Key::Escape);
        });
        Step([](win::HeadlessDisplay& d) {
            EXPECT_FALSE(d.Shows("Korvane/2 keys")) << d.Text();
            d.TypeChar(U'h', true);
        });
        ExpectBox("Online help is not currently available.");
        Quit();
        TearDown();
        SetUp();
    }
}

// / finds by any field, case aside and code page 437 aware; Down and Up go
// round the matches, Enter keeps, Esc goes back; the count shows meanwhile.
TEST_F(NodeViewTest, SlashSearchesAsTheSysopTypes) {
    struct Case {
        const char* typed;
        unsigned found;
        const char* count;
    };
    const Case cases[] = {
        {"tromsdal", 200, "find: 1 match"},
        {"m\xC3\xBCnchen", 8, "find: 1 match"},  // ü typed finds Ü
        {"caller 7", 201, "find: 50 matches"},   // CALLER 799 to 750: nodes 201 to 250
        {"paging", 17, "find: 3 matches"},       // the status text
    };
    for (const Case& c : cases) {
        StartAndReadEveryNode();
        Key(Key::Home);  // node 1 selected
        Type("/");
        Type(c.typed);
        Step([c](win::HeadlessDisplay& d) {
            EXPECT_EQ(g_app.selectedNode, c.found) << c.typed << "\n" << d.Text();
            EXPECT_TRUE(d.Shows(c.count)) << c.typed << "\n" << d.Text();
            EXPECT_TRUE(d.Shows("Find:")) << d.Text();
            d.PressKey(Key::Enter);
        });
        Step([c](win::HeadlessDisplay& d) {
            EXPECT_EQ(g_app.selectedNode, c.found);
            EXPECT_FALSE(d.Shows("Find:")) << d.Text();
        });
        Quit();
        TearDown();
        SetUp();
    }
}

TEST_F(NodeViewTest, DownAndUpGoRoundTheMatchesAndEscGoesBack) {
    StartAndReadEveryNode();
    Type("3");  // Go to Node 3
    Key(Key::Enter);
    Type("/paging");
    Step([](win::HeadlessDisplay&) { EXPECT_EQ(g_app.selectedNode, 17u); });
    Key(Key::Down);
    Step([](win::HeadlessDisplay&) { EXPECT_EQ(g_app.selectedNode, 90u); });
    Key(Key::Down);
    Key(Key::Down);
    Step([](win::HeadlessDisplay&) { EXPECT_EQ(g_app.selectedNode, 17u); });  // round the end
    Key(Key::Up);
    Step([](win::HeadlessDisplay&) { EXPECT_EQ(g_app.selectedNode, 233u); });
    Type("x");  // typed into the search, not an action
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("find: no match")) << d.Text();
        EXPECT_FALSE(d.Shows("to DOS now?"));
        d.PressKey(Key::Escape);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(g_app.selectedNode, 3u);
        EXPECT_FALSE(d.Shows("Find:")) << d.Text();
    });
    Quit();
}

// A click back on the list closes the search, keeping the node found; the
// next key is the list's again.
TEST_F(NodeViewTest, AClickOnTheListEndsTheSearch) {
    StartAndReadEveryNode();
    Type("/tromsdal");
    Step([](win::HeadlessDisplay&) { EXPECT_EQ(g_app.selectedNode, 200u); });
    ClickOn("Node 199:");
    Type("x");
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("Find:")) << d.Text();
        EXPECT_TRUE(d.Shows("Drop node 199 (CALLER 801) to DOS now?")) << d.Text();
        d.PressKey(Key::Escape);
    });
    Quit();
}

// The one-key filters and the text filter show exactly the nodes that match,
// with the count; the same key again (or Esc) shows every node. Filtering
// never changes what is read: the poller still goes round every node.
TEST_F(NodeViewTest, FiltersShowOnlyTheNodesThatMatch) {
    struct Case {
        const char* keys;
        LONG shown;
        const char* note;
        const char* firstLine;
        LONG shownOnceNode100IsDown;
    };
    const Case cases[] = {
        {"p", 3, "filter: needs the sysop 3/250", "Node 17: Paging SysOp", 3},
        {"d", 1, "filter: down 1/250", "Node 5: Node Offline", 2},
        {"c", 249, "filter: callers 249/250", "Node 1: In DOOR", 248},
        {"\\tromsdal", 1, "filter: \"tromsdal\" 1/250", "Node 200: In DOOR", 1},
        {"f!oslo", 2, "filter: \"!oslo\" 2/250", "Node 8: In DOOR", 2},
        {"\\no such node", 0, "filter: \"no such node\" 0/250", "", 0},
    };
    for (const Case& c : cases) {
        StartAndReadEveryNode();
        const bool oneKey = c.keys[1] == '\0';
        Type(c.keys);
        if (!oneKey) Key(Key::Enter);  // the filter typed is kept
        Step([c](win::HeadlessDisplay& d) {
            EXPECT_EQ(Shown(), c.shown) << c.keys;
            EXPECT_TRUE(d.Shows(c.note)) << c.keys << "\n" << d.Text();
            EXPECT_NE(TopLine(d).find(c.firstLine), std::string::npos) << c.keys << "\n"
                                                                       << d.Text();
            EXPECT_TRUE(d.Shows("Korvane/2 v1.12"));  // the frame's title stays
        });
        // Every node is still read: one hidden by the filter that comes to
        // match it is shown after a pass.
        Step([this](win::HeadlessDisplay&) { SetUsernetStatus(path_, kNodes, 100, '0'); });
        Wait(100 * (kNodes + 1));
        Step([c](win::HeadlessDisplay& d) {
            EXPECT_EQ(Shown(), c.shownOnceNode100IsDown) << c.keys << "\n" << d.Text();
        });
        // Esc, or the key that set it, shows every node again.
        Step([c, oneKey](win::HeadlessDisplay& d) {
            oneKey ? d.TypeChar(static_cast<unsigned char>(c.keys[0])) : d.PressKey(Key::Escape);
        });
        Step([c](win::HeadlessDisplay& d) {
            EXPECT_EQ(Shown(), static_cast<LONG>(kNodes)) << c.keys;
            EXPECT_FALSE(d.Shows("filter:")) << c.keys;
        });
        Quit();
        TearDown();
        SetUp();
    }
}

// The selection stays on its node while the node is shown.
TEST_F(NodeViewTest, TheSelectionIsKeptByNodeNumber) {
    StartAndReadEveryNode();
    Type("90");
    Key(Key::Enter);
    Type("p");
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(g_app.selectedNode, 90u);
        EXPECT_TRUE(d.Shows("Node 90: Paging SysOp"));
        d.TypeChar(U'd');  // node 90 is not down: the one node shown is selected
    });
    Step([](win::HeadlessDisplay&) { EXPECT_EQ(g_app.selectedNode, 5u); });
    Quit();
}

// N goes in the order shown; Go to Node says when a filter hides the node.
TEST_F(NodeViewTest, NAndGoToNodeFollowTheView) {
    StartAndReadEveryNode();
    Type("sss");  // by caller: CALLER 767 (node 233) pages first, then 910, 983
    Key(Key::Home);
    Type("n");
    Step([](win::HeadlessDisplay&) { EXPECT_EQ(g_app.selectedNode, 233u); });
    Type("n");
    Step([](win::HeadlessDisplay&) { EXPECT_EQ(g_app.selectedNode, 90u); });
    Type("sp");  // node order again, and only the nodes that need the sysop
    Type("5");
    Key(Key::Enter);
    ExpectBox("Node 5 is not shown: a filter hides it.");
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("Go to Node")) << d.Text();
        EXPECT_NE(g_app.selectedNode, 5u);
    });
    Quit();
}

// S goes round the orders, I turns one round; the selection keeps its node.
TEST_F(NodeViewTest, SortByNeedsAgeAndCaller) {
    struct Case {
        const char* keys;
        const char* firstLine;
        const char* note;
    };
    const Case cases[] = {
        {"s", "Node 17: Paging SysOp", "sort: needs the sysop first"},
        {"ss", "Node 120: In DOOR", "sort: oldest update first"},
        {"sss", "Node 250: In DOOR, CALLER 750", "sort: by caller"},
        {"ssss", "Node 1: In DOOR", ""},
        {"i", "Node 250: In DOOR", "sort: by node, turned round"},
    };
    for (const Case& c : cases) {
        StartAndReadEveryNode();
        Type("42");
        Key(Key::Enter);
        Key(Key::Home);
        Type(c.keys);
        Step([c](win::HeadlessDisplay& d) {
            if (*c.note != '\0') {
                EXPECT_TRUE(d.Shows(c.note)) << c.keys << "\n" << d.Text();
            }
            EXPECT_EQ(g_app.selectedNode, 1u) << c.keys;
            EXPECT_EQ(Shown(), static_cast<LONG>(kNodes));
            d.PressKey(Key::Home);  // the first line of the order
        });
        Step([c](win::HeadlessDisplay& d) {
            EXPECT_NE(TopLine(d).find(c.firstLine), std::string::npos) << c.keys << "\n"
                                                                       << d.Text();
        });
        Quit();
        TearDown();
        SetUp();
    }
}

// Space tags the selected node (a mark in its line), A every node shown, Z
// none; X with tags asks once, naming how many and the first few, and writes
// exactly the tagged records; U takes all of them back byte for byte.
TEST_F(NodeViewTest, TaggedNodesAreActedOnTogetherAndUndoneTogether) {
    StartAndReadEveryNode();
    const std::vector<unsigned char> before = ReadBytes(path_);
    for (const char* node : {"3", "9", "200"}) {
        Type(node);
        Key(Key::Enter);
        Type(" ");
    }
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("3 tagged")) << d.Text();
        EXPECT_TRUE(d.Shows("* Node 200: In DOOR")) << d.Text();
        d.TypeChar(U'x');
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Drop 3 tagged nodes to DOS now?")) << d.Text();
        EXPECT_TRUE(d.Shows("node 3 (CALLER 997), node 9 (CALLER 991), node 200 (CALLER 800)"))
            << d.Text();
        d.TypeChar(U'y');
    });
    Step([this, before](win::HeadlessDisplay&) {
        const std::vector<unsigned char> after = ReadBytes(path_);
        for (unsigned k = 1; k <= kNodes; ++k) {
            const NodeRecord r = StoredRecord(k);
            const bool tagged = k == 3 || k == 9 || k == 200;
            EXPECT_EQ(r.status, tagged ? 'X' : Host()[k - 1].status) << k;
        }
    });
    Type("u");
    AnswerYes("Put the 3 nodes of the last tagged action back as they were before it?");
    Step([this, before](win::HeadlessDisplay& d) {
        EXPECT_EQ(ReadBytes(path_), before) << d.Text();
        d.TypeChar(U'z');
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("tagged")) << d.Text();
        EXPECT_FALSE(d.Shows("* Node")) << d.Text();
        d.TypeChar(U'p');  // filter, then tag every node shown
        d.TypeChar(U'a');
    });
    Step([](win::HeadlessDisplay& d) { EXPECT_TRUE(d.Shows("3 tagged")) << d.Text(); });
    Quit();
}

// A tagged node whose record changes between the question and Yes is left
// alone and named; the others are written.
TEST_F(NodeViewTest, ATaggedNodeChangedSinceTheQuestionIsLeftAlone) {
    StartAndReadEveryNode();
    for (const char* node : {"3", "4"}) {
        Type(node);
        Key(Key::Enter);
        Type(" ");
    }
    Type("r");
    Step([this](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Recycle 2 tagged nodes?")) << d.Text();
        NodeRecord moved = Host()[3];
        moved.lastUpdate += 1;  // node 4 writes its record meanwhile
        WriteRecord(path_, 4, moved);
        d.TypeChar(U'y');
    });
    ExpectBox("Left alone, changed since the question:");
    Step([this](win::HeadlessDisplay&) {
        EXPECT_EQ(StoredRecord(3).status, 'R');
        EXPECT_EQ(StoredRecord(4).status, 'D');
    });
    Quit();
}

// Undo of a batch takes back each node that still holds what was written,
// and names the ones a node has changed since.
TEST_F(NodeViewTest, UndoOfABatchLeavesANodeChangedSince) {
    StartAndReadEveryNode();
    const std::vector<unsigned char> before = ReadBytes(path_);
    for (const char* node : {"3", "4", "6"}) {
        Type(node);
        Key(Key::Enter);
        Type(" ");
    }
    Type("o");
    AnswerYes("Take 3 tagged nodes offline?");
    Step([this](win::HeadlessDisplay&) {
        NodeRecord moved = StoredRecord(4);
        moved.status = 'D';  // node 4 comes back by itself
        WriteRecord(path_, 4, moved);
    });
    Type("u");
    AnswerYes("Put the 3 nodes of the last tagged action back as they were before it?");
    ExpectBox("Left as they are, changed since that write:");
    Step([this, before](win::HeadlessDisplay&) {
        const std::vector<unsigned char> after = ReadBytes(path_);
        for (const unsigned k : {3u, 6u}) {
            const std::size_t at = RecordOffset(kNodes, k);
            EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(at),
                                   after.begin() + static_cast<long>(at + kRecordSize),
                                   before.begin() + static_cast<long>(at)))
                << "node " << k << " not put back";
        }
        EXPECT_EQ(StoredRecord(4).status, 'D');
        EXPECT_EQ(StoredRecord(4).lastUpdate, kNow);  // as the action stamped it, not undone
    });
    Quit();
}

}  // namespace
