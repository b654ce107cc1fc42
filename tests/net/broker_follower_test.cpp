// The hub through a broker: a real mosquitto on 127.0.0.1 and real exporters
// publishing under one prefix. The hosts appear on the board as the broker
// hands over their retained summaries, one killed outright is shown down by
// its last will, a list of hosts follows just those, a broker that fails
// says why on every host of it (refused, silent, the login, TLS), a thousand hosts make a thousand
// rows, and one host's nodes are followed for the drill-down.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/broker_feed.h"
#include "hosts/broker_node_follower.h"
#include "hosts/hosts_file.h"
#include "hosts/hub_follower.h"
#include "net/test_broker.h"
#include "net/test_exporter.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

void Sim(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {USERNET_SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProcess(argv).exitCode, 0);
}

void WritePrivate(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    chmod(path.c_str(), 0600);
}

// Waits on a follower's descriptor, as the program's loop does, until what
// it hands over satisfies done (a minute only bounds a failure).
template <typename Follower, typename State>
bool WaitFor(Follower& follower, const std::function<bool(const State&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        if (done(follower.Take())) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd wake{follower.WakeFd(), POLLIN, 0};
        poll(&wake, 1, 1000);
    }
}
bool WaitForBoard(HubFollower& hub, const std::function<bool(const HostBoard&)>& done) {
    return WaitFor<HubFollower, HostBoard>(hub, done);
}
bool WaitForNodes(BrokerNodeFollower& nodes,
                  const std::function<bool(const RemoteNodeView&)>& done) {
    return WaitFor<BrokerNodeFollower, RemoteNodeView>(nodes, done);
}

// The nodes a view holds.
std::size_t NodeCount(const RemoteNodeView& view) {
    std::size_t count = 0;
    for (const auto& node : view.nodes.Nodes()) count += node ? 1 : 0;
    return count;
}

std::string NameOf(const RemoteNodeView& view, unsigned k) {
    const auto& nodes = view.nodes.Nodes();
    return k <= nodes.size() && nodes[k - 1] ? std::string(nodes[k - 1]->record.name) : "";
}

std::unique_ptr<HubFollower> StartHub(const TempDir& dir, const std::string& yaml,
                                      HostsFile& hosts) {
    std::ofstream(dir.File("hosts.yml")) << yaml;
    std::string error;
    EXPECT_TRUE(ReadHostsFile(dir.File("hosts.yml"), hosts, error)) << error;
    std::unique_ptr<HubFollower> hub = HubFollower::Start(hosts, error);
    EXPECT_TRUE(hub) << error;
    return hub;
}

// An exporter of a usernet file of its own with `nodes` nodes, publishing as
// HOST under bbs/ on the broker.
std::unique_ptr<TestExporter> Exporter(const TempDir& dir, const TestBroker& broker,
                                       const std::string& host, int nodes,
                                       std::vector<std::string> extra = {}) {
    const std::string usernet = dir.File(host + ".dat");
    Sim({"create", usernet, "--nodes", std::to_string(nodes)});
    extra.insert(extra.begin(), {"--mqtt", broker.Url() + "/bbs/" + host});
    auto exporter = std::make_unique<TestExporter>(dir, usernet, FreePort(), extra);
    EXPECT_TRUE(exporter->ready());
    return exporter;
}

bool AllCurrent(const HostBoard& board, std::size_t rows) {
    if (board.Size() != rows) return false;
    for (const HostRow* row : board.Sorted()) {
        if (!row->Current()) return false;
    }
    return true;
}

TEST(BrokerFollower, ThreeExportersUnderOnePrefixAndOneKilled) {
    TempDir dir;
    TestBroker broker(dir, FreePort());
    ASSERT_TRUE(broker.ready());
    auto one = Exporter(dir, broker, "bbs-one", 2);
    auto two = Exporter(dir, broker, "bbs-two", 3);
    auto three = Exporter(dir, broker, "bbs-three", 4);

    HostsFile hosts;
    auto hub = StartHub(dir, "brokers:\n  - {url: '" + broker.Url() + "', prefix: bbs}\n", hosts);
    ASSERT_TRUE(hub);
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return AllCurrent(b, 3); }));
    HostBoard board = hub->Take();
    EXPECT_EQ(board.Find("bbs-one")->summary->nodes, 2u);
    EXPECT_EQ(board.Find("bbs-two")->summary->nodes, 3u);
    EXPECT_EQ(board.Find("bbs-three")->summary->nodes, 4u);
    EXPECT_EQ(board.Find("bbs-three")->broker, 0);

    // A page on one host comes through its summary.
    Sim({"set", dir.File("bbs-two.dat"), "--node", "3", "--status", "P", "--name", "EVA NOVAK"});
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return b.PagesEverywhere() == 1; }));
    EXPECT_EQ(hub->Take().NextWithPage(""), "bbs-two");

    // Killed: no "offline" of its own, the broker's last will says it.
    three->Kill();
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return !b.Find("bbs-three")->live; }));
    board = hub->Take();
    EXPECT_EQ(board.Find("bbs-three")->downWhy, kExporterOffline);
    ASSERT_TRUE(board.Find("bbs-three")->summary.has_value());  // its last counts kept
    EXPECT_EQ(board.Find("bbs-three")->summary->nodes, 4u);
    EXPECT_TRUE(board.Find("bbs-one")->Current() && board.Find("bbs-two")->Current());
    EXPECT_EQ(board.Sorted()[0]->name, "bbs-three");  // down: needs a look first
    hub.reset();
    EXPECT_EQ(one->Stop(), 0);
    EXPECT_EQ(two->Stop(), 0);
}

TEST(BrokerFollower, AListOfHostsFollowsThoseByTheirExactTopics) {
    TempDir dir;
    TestBroker broker(dir, FreePort());
    ASSERT_TRUE(broker.ready());
    auto one = Exporter(dir, broker, "one", 2);
    auto two = Exporter(dir, broker, "two", 3);

    HostsFile hosts;
    auto hub = StartHub(
        dir,
        "brokers:\n  - url: '" + broker.Url() + "'\n    prefix: bbs\n    hosts: [two, ghost]\n",
        hosts);
    ASSERT_TRUE(hub);
    // Listed hosts have their rows from the start.
    EXPECT_NE(hub->Take().Find("ghost"), nullptr);
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return b.Find("two")->Current(); }));
    HostBoard board = hub->Take();
    EXPECT_EQ(board.Size(), 2u);
    EXPECT_EQ(board.Find("one"), nullptr);  // under the prefix, but not listed
    EXPECT_FALSE(board.Find("ghost")->live);
    EXPECT_EQ(board.Find("two")->summary->nodes, 3u);
    hub.reset();
    EXPECT_EQ(one->Stop(), 0);
    EXPECT_EQ(two->Stop(), 0);
}

TEST(BrokerFollower, ABrokerThatFailsSaysWhyOnEachOfItsHosts) {
    TempDir dir;
    const int loginPort = FreePort();
    TestBroker withLogin(dir, loginPort, "hub", "right horse battery");
    ASSERT_TRUE(withLogin.ready());
    WritePrivate(dir.File("right"), "right horse battery\n");
    WritePrivate(dir.File("wrong"), "wrong staple\n");
    auto exporter = Exporter(dir, withLogin, "one", 2,
                             {"--mqtt-user", "hub", "--mqtt-password-file", dir.File("right")});
    const int nothing = FreePort();
    // A listener that never answers: the kernel takes the connection, no
    // broker ever acknowledges the connect.
    const int silentPort = FreePort();
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(silentPort));
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 16), 0);

    struct Case {
        std::string broker;  // the entry's keys after the prefix
        std::string why;     // empty: live
    } cases[] = {
        {"url: 'mqtt://127.0.0.1:" + std::to_string(loginPort) +
             "', user: hub, password_file: wrong",
         MqttDownText(MqttDown::LoginRefused)},
        {"url: 'mqtt://127.0.0.1:" + std::to_string(loginPort) + "'",
         MqttDownText(MqttDown::LoginRefused)},
        {"url: 'mqtt://127.0.0.1:" + std::to_string(nothing) + "'",
         MqttDownText(MqttDown::Refused)},
        {"url: 'mqtts://127.0.0.1:" + std::to_string(loginPort) + "'",
         MqttDownText(MqttDown::TlsFailed)},
        {"url: 'mqtt://127.0.0.1:" + std::to_string(silentPort) + "'",
         MqttDownText(MqttDown::Unreachable)},
        {"url: 'mqtt://127.0.0.1:" + std::to_string(loginPort) +
             "', user: hub, password_file: right",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broker);
        HostsFile hosts;
        auto hub =
            StartHub(dir, "brokers:\n  - {prefix: bbs, hosts: [one], " + c.broker + "}\n", hosts);
        ASSERT_TRUE(hub);
        ASSERT_TRUE(WaitForBoard(*hub, [&](const HostBoard& b) {
            const HostRow* row = b.Find("one");
            return c.why.empty() ? row->Current() : row->downWhy == c.why;
        })) << hub->Take().Find("one")->downWhy;
    }
    close(silent);
    EXPECT_EQ(exporter->Stop(), 0);
}

TEST(BrokerFollower, ABrokerThatComesLateIsTriedAgain) {
    TempDir dir;
    const int port = FreePort();
    HostsFile hosts;
    auto hub = StartHub(
        dir, "brokers:\n  - {url: 'mqtt://127.0.0.1:" + std::to_string(port) + "', prefix: bbs}\n",
        hosts);
    ASSERT_TRUE(hub);
    // No host is known yet, so none is down: the broker's own state says why
    // the list is empty. Then the broker comes, and a host.
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) {
        return b.Brokers().at(0).downWhy == MqttDownText(MqttDown::Refused);
    }));
    EXPECT_EQ(hub->Take().Size(), 0u);
    TestBroker broker(dir, port);
    ASSERT_TRUE(broker.ready());
    auto one = Exporter(dir, broker, "one", 2);
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return AllCurrent(b, 1); }));
    EXPECT_TRUE(hub->Take().Brokers().at(0).connected);
    EXPECT_EQ(hub->Take().Brokers().at(0).url, "mqtt://127.0.0.1:" + std::to_string(port));
    hub.reset();
    EXPECT_EQ(one->Stop(), 0);
}

TEST(BrokerFollower, AThousandHostsMakeAThousandRows) {
    TempDir dir;
    TestBroker broker(dir, FreePort());
    ASSERT_TRUE(broker.ready());
    std::vector<std::pair<std::string, std::string>> messages;
    for (int i = 1; i <= 1000; ++i) {
        const std::string host = "bbs" + std::to_string(i);
        messages.emplace_back("big/" + host + "/summary",
                              "{\"host\":\"" + host +
                                  "\",\"nodes\":8,\"classes\":{\"free\":8},\"paging\":[],"
                                  "\"drop_pending\":[],\"probably_hung\":[],\"readable\":true,"
                                  "\"last_pass\":1800000000}");
        messages.emplace_back("big/" + host + "/status", "online");
    }
    ASSERT_TRUE(PublishRetained(broker.port(), messages));
    HostsFile hosts;
    auto hub = StartHub(dir, "brokers:\n  - {url: '" + broker.Url() + "', prefix: big}\n", hosts);
    ASSERT_TRUE(hub);
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return AllCurrent(b, 1000); }))
        << hub->Take().Size() << " rows";
    EXPECT_EQ(hub->Take().Find("bbs1000")->summary->nodes, 8u);
}

TEST(BrokerNodeFollower, FollowsOneHostsNodesUntilStopped) {
    TempDir dir;
    TestBroker broker(dir, FreePort());
    ASSERT_TRUE(broker.ready());
    auto one = Exporter(dir, broker, "one", 3);
    auto two = Exporter(dir, broker, "two", 5);
    HostsFile hosts;
    std::ofstream(dir.File("hosts.yml"))
        << "brokers:\n  - {url: '" << broker.Url() << "', prefix: bbs}\n";
    std::string error;
    ASSERT_TRUE(ReadHostsFile(dir.File("hosts.yml"), hosts, error)) << error;

    auto nodes = BrokerNodeFollower::Start(hosts.brokers[0], "one", error);
    ASSERT_TRUE(nodes) << error;
    EXPECT_EQ(nodes->Host(), "one");
    ASSERT_TRUE(WaitForNodes(*nodes, [](const RemoteNodeView& v) { return NodeCount(v) == 3; }));
    EXPECT_TRUE(nodes->Take().live);
    EXPECT_EQ(nodes->Take().nodes.Nodes().size(), 3u);

    Sim({"set", dir.File("one.dat"), "--node", "2", "--status", "D", "--name", "ANN LEE"});
    ASSERT_TRUE(
        WaitForNodes(*nodes, [](const RemoteNodeView& v) { return NameOf(v, 2) == "ANN LEE"; }));
    // Its exporter gone: the nodes kept, not live, and why.
    one->Kill();
    ASSERT_TRUE(WaitForNodes(*nodes, [](const RemoteNodeView& v) { return !v.live; }));
    EXPECT_EQ(nodes->Take().downWhy, kExporterOffline);
    EXPECT_EQ(NameOf(nodes->Take(), 2), "ANN LEE");
    nodes.reset();  // stopped: nothing runs on after it

    // A host name no topic level could be, and a broker with nothing there.
    EXPECT_FALSE(BrokerNodeFollower::Start(hosts.brokers[0], "one/#", error));
    EXPECT_NE(error.find("not a host name"), std::string::npos) << error;
    BrokerSource gone = hosts.brokers[0];
    gone.url = "mqtt://127.0.0.1:" + std::to_string(FreePort());
    nodes = BrokerNodeFollower::Start(gone, "one", error);
    ASSERT_TRUE(nodes) << error;
    ASSERT_TRUE(WaitForNodes(*nodes, [](const RemoteNodeView& v) {
        return v.downWhy == MqttDownText(MqttDown::Refused);
    }));
    nodes.reset();
    EXPECT_EQ(two->Stop(), 0);
}

// The filters the client that subscribed to `marker` subscribed to, from the
// broker's log, in order.
std::vector<std::string> FiltersOfClientWith(const std::string& log, const std::string& marker) {
    std::vector<std::pair<std::string, std::string>> lines;  // client id, filter
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        // "TIME: ID QOS FILTER"
        std::istringstream words(line);
        std::string time, id, qos, filter, more;
        if (words >> time >> id >> qos >> filter && !(words >> more) &&
            (qos == "0" || qos == "1")) {
            lines.emplace_back(id, filter);
        }
    }
    std::string client;
    for (const auto& [id, filter] : lines) {
        if (filter == marker) client = id;
    }
    std::vector<std::string> filters;
    for (const auto& [id, filter] : lines) {
        if (id == client) filters.push_back(filter);
    }
    return filters;
}

TEST(BrokerNodeFollower, AListedHostsNodesAreFollowedByTheirExactTopics) {
    TempDir dir;
    TestBroker broker(dir, FreePort());
    ASSERT_TRUE(broker.ready());
    auto two = Exporter(dir, broker, "two", 3);
    HostsFile hosts;
    std::ofstream(dir.File("hosts.yml"))
        << "brokers:\n  - {url: '" << broker.Url() << "', prefix: bbs, hosts: [two]}\n";
    std::string error;
    ASSERT_TRUE(ReadHostsFile(dir.File("hosts.yml"), hosts, error)) << error;
    auto nodes = BrokerNodeFollower::Start(hosts.brokers[0], "two", error);
    ASSERT_TRUE(nodes) << error;
    ASSERT_TRUE(WaitForNodes(*nodes, [](const RemoteNodeView& v) { return NodeCount(v) == 3; }));

    // The file grows: the summary's count brings the new nodes' topics.
    Sim({"create", dir.File("grown.dat"), "--nodes", "5"});
    Sim({"set", dir.File("grown.dat"), "--node", "5", "--status", "D", "--name", "BO RAN"});
    ASSERT_EQ(rename(dir.File("grown.dat").c_str(), dir.File("two.dat").c_str()), 0);
    ASSERT_TRUE(
        WaitForNodes(*nodes, [](const RemoteNodeView& v) { return NameOf(v, 5) == "BO RAN"; }));
    EXPECT_EQ(NodeCount(nodes->Take()), 5u);

    const std::vector<std::string> expected = {
        "bbs/two/status", "bbs/two/summary", "bbs/two/node/1", "bbs/two/node/2",
        "bbs/two/node/3", "bbs/two/node/4",  "bbs/two/node/5"};
    EXPECT_EQ(FiltersOfClientWith(broker.LogFile(), "bbs/two/summary"), expected);
    nodes.reset();
    EXPECT_EQ(two->Stop(), 0);
}

}  // namespace
