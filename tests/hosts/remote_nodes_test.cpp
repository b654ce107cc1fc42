// A host's nodes read back from its exporter's events: records written as
// the exporter writes them come back the same, so their lines are the local
// list's; a removal and a problem are taken; anything not of that form is
// refused and leaves the nodes as they were.
#include "hosts/remote_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "usernet/node_text.h"
#include "usernet/status_line.h"

namespace {

// A field filled as a node writes it: the text, and NULs after it if it is shorter.
template <std::size_t N>
void Put(char (&field)[N], const char* text) {
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

NodeRecord Record(unsigned char status, const char* name, const char* city, const char* operation,
                  const char* message) {
    NodeRecord r{};
    r.status = status;
    Put(r.name, name);
    Put(r.city, city);
    Put(r.operation, operation);
    Put(r.message, message);
    r.lastUpdate = 3723;
    return r;
}

std::string NodeJson(unsigned k, const NodeRecord& r, const char* displayClass) {
    std::string json;
    const NodeJsonFeed feed{"2027-01-04T10:00:00Z", 12};
    AppendNodeJson(json, k, r, JsonLayout::OneLine, &feed);
    // The feed's class follows the status; the test names the one it expects.
    const std::string want = std::string("\"class\":\"") + displayClass + "\"";
    EXPECT_NE(json.find(want), std::string::npos) << json;
    return json;
}

TEST(RemoteNodes, RecordsComeBackAsTheExporterWroteThem) {
    struct Case {
        NodeRecord record;
        const char* displayClass;
    };
    const std::vector<Case> cases = {
        {Record('P', "EVA NOVAK", "BRNO", "Reading mail", "Hello"), "needs_sysop"},
        {Record('A',
                "\x8f"
                "SE NORD",
                "BERGEN", "", ""),
         "free"},  // Å in CP437
        {Record(0, "", "", "", ""), "unknown"},
        // Every field full to its last byte, no terminating NUL.
        {Record(
             'D', "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXY",
             "0123456789012345678901234567890123456789012345678",
             "012345678901234567890123456789012345678901234567890123456789012345678901234567890"),
         "caller_on_line"},
    };
    std::string snapshot = "[";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (i > 0) snapshot += ',';
        snapshot += NodeJson(static_cast<unsigned>(i + 1), cases[i].record, cases[i].displayClass);
    }
    snapshot += ']';
    RemoteNodes nodes;
    std::string error;
    ASSERT_TRUE(nodes.Apply("snapshot", snapshot, error)) << error;
    ASSERT_EQ(nodes.Nodes().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const unsigned k = static_cast<unsigned>(i + 1);
        ASSERT_TRUE(nodes.Nodes()[i]);
        EXPECT_EQ(BuildStatusLine(k, nodes.Nodes()[i]->record),
                  BuildStatusLine(k, cases[i].record));
        EXPECT_EQ(std::string(DisplayClassName(nodes.Nodes()[i]->displayClass)),
                  cases[i].displayClass);
    }
}

TEST(RemoteNodes, ChangesRemovalsAndProblemsFollowTheSnapshot) {
    RemoteNodes nodes;
    std::string error;
    const NodeRecord free = Record(' ', "", "", "", "");
    ASSERT_TRUE(nodes.Apply("snapshot",
                            "[" + NodeJson(1, free, "free") + "," + NodeJson(2, free, "free") + "]",
                            error));
    const NodeRecord paging = Record('P', "EVA", "", "", "");
    ASSERT_TRUE(nodes.Apply("", NodeJson(2, paging, "needs_sysop"), error)) << error;
    EXPECT_EQ(nodes.Nodes()[1]->displayClass, DisplayClass::NeedsSysop);
    ASSERT_TRUE(nodes.Apply("", NodeJson(4, paging, "needs_sysop"), error));
    EXPECT_EQ(nodes.Nodes().size(), 4u);
    EXPECT_FALSE(nodes.Nodes()[2]);
    ASSERT_TRUE(nodes.Apply("removed", "[3,4]", error));
    EXPECT_EQ(nodes.Nodes().size(), 2u);
    ASSERT_TRUE(nodes.Apply("problem", R"({"message":"usernet.dat: no such file"})", error));
    EXPECT_EQ(nodes.Problem(), "usernet.dat: no such file");
    ASSERT_TRUE(nodes.Apply("problem", R"({"message":""})", error));
    EXPECT_EQ(nodes.Problem(), "");
    EXPECT_TRUE(nodes.Apply("snapshot_age", "{}", error));  // a name of no concern here
}

TEST(RemoteNodes, RefusesWhatIsNotOurFormAndKeepsTheNodes) {
    const NodeRecord free = Record(' ', "ANN", "", "", "");
    const std::string good = NodeJson(1, free, "free");
    struct Case {
        const char* event;
        std::string data;
    };
    std::string tooLong = good;
    tooLong.replace(tooLong.find("\"ANN\""), 5, "\"" + std::string(27, 'A') + "\"");
    std::string notCp437 = good;
    notCp437.replace(notCp437.find("\"ANN\""), 5, "\"\xe2\x82\xac\"");  // the euro sign
    std::string nodeZero = good;
    nodeZero.replace(nodeZero.find("\"node\":1"), 8, "\"node\":0");
    std::string noName = good;
    noName.replace(noName.find("\"name\""), 6, "\"nome\"");
    const std::vector<Case> cases = {
        {"snapshot", "not json"},
        {"snapshot", "{}"},
        {"snapshot", "[" + tooLong + "]"},
        {"", notCp437},
        {"", nodeZero},
        {"", noName},
        {"", "[1]"},
        {"removed", "{}"},
        {"problem", "[]"},
        {"snapshot", "[" + good + ",7]"},
    };
    for (const Case& c : cases) {
        RemoteNodes nodes;
        std::string error;
        ASSERT_TRUE(nodes.Apply("snapshot", "[" + good + "]", error));
        EXPECT_FALSE(nodes.Apply(c.event, c.data, error)) << c.event << ": " << c.data;
        EXPECT_FALSE(error.empty());
        ASSERT_EQ(nodes.Nodes().size(), 1u) << c.data;
        EXPECT_EQ(BuildStatusLine(1, nodes.Nodes()[0]->record), BuildStatusLine(1, free));
    }
}

// A broker's nodes come one topic each: node K's message must be node K's.
TEST(RemoteNodes, ABrokersNodesComeByTheirTopicsNumber) {
    RemoteNodes nodes;
    std::string error;
    const NodeRecord paging = Record('P', "EVA", "", "", "");
    ASSERT_TRUE(nodes.SetNode(3, NodeJson(3, paging, "needs_sysop"), error)) << error;
    ASSERT_EQ(nodes.Nodes().size(), 3u);
    EXPECT_EQ(BuildStatusLine(3, nodes.Nodes()[2]->record), BuildStatusLine(3, paging));
    for (const std::string& wrong :
         {NodeJson(2, paging, "needs_sysop"), std::string("not json"), std::string("[1]")}) {
        EXPECT_FALSE(nodes.SetNode(1, wrong, error)) << wrong;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(nodes.Nodes()[0]) << wrong;
        error.clear();
    }
    nodes.Remove(3);  // the last one gone: so are the empty places before it
    EXPECT_TRUE(nodes.Nodes().empty());
    nodes.SetProblem("usernet.dat: no such file");
    EXPECT_EQ(nodes.Problem(), "usernet.dat: no such file");
}

}  // namespace
