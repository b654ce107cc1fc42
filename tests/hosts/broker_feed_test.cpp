// A broker's topics turned into the board's hosts: which topics are a
// host's, where the broker is, hosts added as a wildcard brings them (and
// only the listed ones otherwise), online and offline, a host another source
// has left alone, a broker that fails marking only its own hosts down, and
// the README's hosts file taken as it stands.
#include "hosts/broker_feed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The host inside the JSON is "h", yet the tests send this under "bbs/one/summary" and look the
// row up as "one": a row takes its name from the topic. The 4 nodes are what a later check finds
// still there once the host is offline.
const std::string kSummary =
    "{\"host\":\"h\",\"nodes\":4,\"classes\":{\"free\":4},\"paging\":[],\"drop_pending\":[],"
    "\"probably_hung\":[],\"readable\":true,\"last_pass\":1800000000}";

TEST(BrokerFeed, TellsAHostsTopicsFromTheRest) {
    using Kind = BrokerTopic::Kind;
    // Where ours is false the kind, host and node are only fillers, as the loop goes on before
    // comparing them. The node rows fix the range and the spelling: 65535 is taken, 65536 is
    // refused, and so is 012 with its leading zero.
    const struct {
        const char* topic;
        bool ours;
        Kind kind;
        const char* host;
        unsigned node;
    } cases[] = {
        {"site/bbs/one/summary", true, Kind::Summary, "one", 0},
        {"site/bbs/one.b-2/status", true, Kind::Status, "one.b-2", 0},
        {"site/bbs/one/node/12", true, Kind::Node, "one", 12},
        {"site/bbs/one/node/65535", true, Kind::Node, "one", 65535},
        {"site/bbs/one/node/65536", false, Kind::Node, "", 0},
        {"site/bbs/one/node/012", false, Kind::Node, "", 0},
        {"site/bbs/one/node/", false, Kind::Node, "", 0},
        {"site/bbs/one/node/1/x", false, Kind::Node, "", 0},
        {"site/bbs/one/other", false, Kind::Node, "", 0},
        {"site/bbs/one", false, Kind::Node, "", 0},
        {"site/bbs/-one/summary", false, Kind::Node, "", 0},  // not a host name
        {"site/bbsx/one/summary", false, Kind::Node, "", 0},
        {"site/bbs//summary", false, Kind::Node, "", 0},
        {"other/one/summary", false, Kind::Node, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        // The prefix is given without a closing slash and must match whole levels, so
        // "site/bbsx/one/summary" is refused although it begins with the same letters.
        const auto parsed = ParseBrokerTopic("site/bbs", c.topic);
        // An assert, not an expect: a wrong answer has to end the test here, before the lines
        // below dereference an empty optional.
        ASSERT_EQ(parsed.has_value(), c.ours);
        if (!c.ours) continue;
        EXPECT_EQ(parsed->kind, c.kind);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->node, c.node);
    }
}

TEST(BrokerFeed, FindsTheBrokerFromItsUrl) {
    // A URL without a port gets one from its scheme, 1883 for mqtt and 8883 for mqtts. An IPv6
    // address loses its brackets, so "[::1]" is expected as "::1". Ports 0 and 70000, a missing
    // host and another scheme are refused.
    const struct {
        const char* url;
        bool good;
        bool tls;
        const char* host;
        int port;
    } cases[] = {
        {"mqtt://broker.example", true, false, "broker.example", 1883},
        {"mqtts://broker.example", true, true, "broker.example", 8883},
        {"mqtt://127.0.0.1:1999", true, false, "127.0.0.1", 1999},
        {"mqtts://[::1]:8884", true, true, "::1", 8884},
        {"mqtt://[::1]", true, false, "::1", 1883},
        {"mqtt://b:0", false, false, "", 0},
        {"mqtt://b:70000", false, false, "", 0},
        {"mqtt://:1883", false, false, "", 0},
        {"http://b", false, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        BrokerSource broker;
        broker.url = c.url;
        // Set for the plain mqtt rows too: the CA file is expected to be carried over whatever the
        // scheme.
        broker.caFile = "/etc/ca.pem";
        HostLogin login;
        login.user = "hub";
        login.password = "pw";
        MqttSubscription s;
        std::string error;
        ASSERT_EQ(BrokerSubscription(broker, login, s, error), c.good) << error;
        if (!c.good) continue;
        EXPECT_EQ(s.tls, c.tls);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.user, "hub");
        EXPECT_EQ(s.password, "pw");
        EXPECT_EQ(s.caFile, "/etc/ca.pem");
    }
}

TEST(BrokerFeed, AWildcardAddsHostsAsTheyComeAndTheirStatusSaysLiveOrDown) {
    BrokerSource source;
    source.prefix = "bbs";
    // The 1 is the broker's index, which the feed puts on each row it adds; the row for "one" is
    // checked for it below.
    BrokerFeed feed(source, 1);
    // With no hosts listed the topics use "+", which matches exactly one level. No node topic is
    // asked for.
    EXPECT_EQ(feed.Topics(), (std::vector<std::string>{"bbs/+/summary", "bbs/+/status"}));
    HostBoard board({"exported"});  // a host an exporter's stream brings

    EXPECT_TRUE(feed.Message(board, "bbs/one/summary", kSummary, 10));
    ASSERT_NE(board.Find("one"), nullptr);
    EXPECT_EQ(board.Find("one")->broker, 1);
    EXPECT_FALSE(board.Find("one")->live);  // no status yet
    EXPECT_TRUE(feed.Message(board, "bbs/one/status", "online", 11));
    // Current() holds now that both a summary and "online" have come; the summary alone left the
    // row not live.
    EXPECT_TRUE(board.Find("one")->Current());
    EXPECT_TRUE(feed.Message(board, "bbs/two/status", "online", 11));
    // The three are "exported", "one" and "two"; a status alone is enough to add a host.
    EXPECT_EQ(board.Size(), 3u);

    // The last will: down, its counts kept.
    EXPECT_TRUE(feed.Message(board, "bbs/one/status", "offline", 12));
    EXPECT_EQ(board.Find("one")->downWhy, kExporterOffline);
    EXPECT_EQ(board.Find("one")->summary->nodes, 4u);
    // A summary that is not one; a cleared message, an unknown status, a
    // node topic and a host of another source change nothing.
    EXPECT_TRUE(feed.Message(board, "bbs/two/summary", "{\"nodes\":1}", 13));
    // Message returned true although the summary was refused, because the row did change: it now
    // carries this reason.
    EXPECT_EQ(board.Find("two")->downWhy, "summary not understood");
    // An empty payload is how MQTT clears a retained message, so it must not bring a new host onto
    // the board.
    EXPECT_FALSE(feed.Message(board, "bbs/three/status", "", 13));
    EXPECT_EQ(board.Find("three"), nullptr);
    EXPECT_FALSE(feed.Message(board, "bbs/one/status", "maybe", 13));
    EXPECT_FALSE(feed.Message(board, "bbs/one/node/1", "{}", 13));
    EXPECT_FALSE(feed.Message(board, "bbs/exported/status", "offline", 13));
    EXPECT_FALSE(board.Find("exported")->live);
    // The row was not live to begin with, so live being false proves little; the empty reason is
    // what shows that the broker's "offline" was ignored.
    EXPECT_TRUE(board.Find("exported")->downWhy.empty());

    // The broker fails: each of its hosts down with why, no other host.
    EXPECT_TRUE(feed.Message(board, "bbs/one/status", "online", 14));
    // One host is live here and the other already down for its bad summary, so both cases are
    // covered: the broker's reason also replaces an earlier one.
    EXPECT_TRUE(feed.BrokerDown(board, "broker connection lost", 15));
    EXPECT_EQ(board.Find("one")->downWhy, "broker connection lost");
    EXPECT_EQ(board.Find("two")->downWhy, "broker connection lost");
    EXPECT_TRUE(board.Find("exported")->downWhy.empty());
    // The same reason again changes nothing, so the result is false even though the time has moved
    // from 15 to 16.
    EXPECT_FALSE(feed.BrokerDown(board, "broker connection lost", 16));
}

TEST(BrokerFeed, AListTakesOnlyItsHostsByTheirExactTopics) {
    BrokerSource source;
    source.prefix = "bbs";
    source.hosts = {"one", "two"};
    BrokerFeed feed(source, 0);
    // Two topics for each listed host, in the list's order, with no wildcard among them.
    EXPECT_EQ(feed.Topics(), (std::vector<std::string>{"bbs/one/summary", "bbs/one/status",
                                                       "bbs/two/summary", "bbs/two/status"}));
    HostBoard board({});
    // Puts both listed hosts on the empty board before a message has come, so a silent host still
    // has its row.
    feed.AddListed(board);
    EXPECT_EQ(board.Size(), 2u);
    EXPECT_EQ(board.Find("two")->broker, 0);
    EXPECT_TRUE(feed.Message(board, "bbs/two/status", "online", 1));
    EXPECT_FALSE(feed.Message(board, "bbs/three/status", "online", 1));
    EXPECT_EQ(board.Size(), 2u);
}

TEST(HostBoard, GainsARowOnceForEachNewHost) {
    HostBoard board({"a"});
    EXPECT_FALSE(board.Add("a"));
    EXPECT_TRUE(board.Add("b", 3));
    // The second Add is refused and must leave the first broker in place: the row still says 3
    // below, not 4.
    EXPECT_FALSE(board.Add("b", 4));
    EXPECT_EQ(board.Size(), 2u);
    // -1 marks a host that was added without a broker.
    EXPECT_EQ(board.Find("a")->broker, -1);
    EXPECT_EQ(board.Find("b")->broker, 3);
    // A copy finds its own rows, as Take() hands one over.
    const HostBoard copy = board;
    // Added after the copy was made, so a copy that still looked into the original's rows would
    // find "c" as well.
    board.Add("c");
    EXPECT_EQ(copy.Find("c"), nullptr);
    EXPECT_EQ(copy.Find("b")->name, "b");
}

TEST(HostBoard, KeepsEachBrokersState) {
    HostBoard board({});
    // Setting index 1 on an empty board makes the list two long, with a blank entry at 0. The
    // result tells whether anything changed, so the same call repeated gives false.
    EXPECT_TRUE(board.SetBroker(1, "mqtt://b", false, "broker unreachable"));
    ASSERT_EQ(board.Brokers().size(), 2u);
    EXPECT_EQ(board.Brokers()[1].downWhy, "broker unreachable");
    EXPECT_FALSE(board.SetBroker(1, "mqtt://b", false, "broker unreachable"));
    EXPECT_TRUE(board.SetBroker(1, "mqtt://b", true, "ignored while connected"));
    EXPECT_TRUE(board.Brokers()[1].connected);
    EXPECT_TRUE(board.Brokers()[1].downWhy.empty());
}

}  // namespace

namespace {

// The README's hosts file for a broker is one the hub takes.
TEST(BrokerFeed, TheReadmesHostsFileIsTaken) {
    std::ifstream in(README_PATH);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. If the file did not open, the text is empty and the search for the heading
    // fails the test.
    const std::string readme((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const std::size_t section = readme.find("### Many hosts through one broker");
    ASSERT_NE(section, std::string::npos);
    // Searched from the heading on, so that a YAML block earlier in the README is not taken
    // instead.
    const std::size_t start = readme.find("```yaml\n", section);
    ASSERT_NE(start, std::string::npos);
    // The opening fence "```yaml\n" is 8 characters long, so start + 8 is the first character of
    // the YAML. With start at 100 and end at 250, the text passed on is the 142 characters from
    // 108.
    const std::size_t end = readme.find("```\n", start + 8);
    ASSERT_NE(end, std::string::npos);
    HostsFile hosts;
    std::string error;
    ASSERT_TRUE(
        ParseHostsFile(readme.substr(start + 8, end - start - 8), "/etc/korvane2/", hosts, error))
        << error;
    ASSERT_EQ(hosts.brokers.size(), 2u);
    EXPECT_EQ(hosts.brokers[0].passwordFile, "/etc/korvane2/hub.password");
    // Six topics mean three listed hosts at two topics each; a broker without a list would give
    // only the two wildcard topics.
    EXPECT_EQ(BrokerFeed(hosts.brokers[1], 1).Topics().size(), 6u);
}

}  // namespace
