// The hub follower against real exporters named by a real hosts file: every
// host's counts as its summary stream gives them, a page on one host sorting
// it first, a wrong token shown as such, and a host that stops shown down
// with its last counts and live again once it is back; one stopped by SIGSTOP,
// whose connection stays open, shown down by its stream's silence.
#include "hosts/hub_follower.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "hosts/hosts_file.h"
#include "net/test_exporter.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

void WritePrivate(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    chmod(path.c_str(), 0600);
}

void Sim(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {USERNET_SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProcess(argv).exitCode, 0);
}

// Waits on the follower's descriptor, as the program's loop does, until the
// board it hands over satisfies done (a minute only bounds a failure).
bool WaitForBoard(HubFollower& hub, const std::function<bool(const HostBoard&)>& done,
                  std::chrono::seconds most = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    for (;;) {
        if (done(hub.Take())) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd wake{hub.WakeFd(), POLLIN, 0};
        poll(&wake, 1, 1000);
    }
}

TEST(HubFollower, FollowsEveryHostsSummaryThroughPagesAndAStop) {
    TempDir dir;
    const std::string one = dir.File("one.dat"), two = dir.File("two.dat");
    Sim({"create", one, "--nodes", "3"});
    Sim({"set", one, "--node", "1", "--status", "D", "--name", "ANN LEE"});
    Sim({"create", two, "--nodes", "5"});
    WritePrivate(dir.File("one.token"), "tok-one\n");
    WritePrivate(dir.File("wrong.token"), "tok-not-it\n");
    const int portOne = FreePort(), portTwo = FreePort();
    const std::vector<std::string> withToken = {"--listen-token-file", dir.File("one.token")};
    auto exporterOne = std::make_unique<TestExporter>(dir, one, portOne, withToken);
    TestExporter exporterTwo(dir, two, portTwo, {});
    ASSERT_TRUE(exporterOne->ready() && exporterTwo.ready());

    std::ofstream(dir.File("hosts.yml")) << "hosts:\n"
                                            "  - {name: one, url: 'http://127.0.0.1:"
                                         << portOne
                                         << "', token_file: one.token}\n"
                                            "  - {name: two, url: 'http://127.0.0.1:"
                                         << portTwo
                                         << "/'}\n"
                                            "  - {name: wrong, url: 'http://127.0.0.1:"
                                         << portOne << "', token_file: wrong.token}\n";
    HostsFile hosts;
    std::string error;
    ASSERT_TRUE(ReadHostsFile(dir.File("hosts.yml"), hosts, error)) << error;
    std::unique_ptr<HubFollower> hub = HubFollower::Start(hosts, error);
    ASSERT_TRUE(hub) << error;

    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) {
        return b.Find("one")->Current() && b.Find("two")->Current() &&
               !b.Find("wrong")->downWhy.empty();
    }));
    HostBoard board = hub->Take();
    EXPECT_EQ(board.Find("one")->summary->nodes, 3u);
    EXPECT_EQ(board.Find("one")->summary->Callers(), 1u);
    EXPECT_EQ(board.Find("two")->summary->nodes, 5u);
    EXPECT_EQ(board.Find("wrong")->downWhy, "wrong password or token");
    EXPECT_EQ(board.Sorted()[0]->name, "wrong");  // down: needs a look
    EXPECT_EQ(board.PagesEverywhere(), 0u);

    // A page on the second host: counted, and that host first among the live.
    Sim({"set", two, "--node", "4", "--status", "P", "--name", "EVA NOVAK"});
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return b.PagesEverywhere() == 1; }));
    board = hub->Take();
    EXPECT_EQ(board.Find("two")->summary->paging.at(0).node, 4u);
    EXPECT_EQ(board.Find("two")->summary->paging.at(0).name, "EVA NOVAK");
    EXPECT_EQ(board.NextWithPage(""), "two");
    EXPECT_EQ(board.Sorted()[0]->name, "two");

    // The first host stops: down, its counts kept and not current; then back.
    EXPECT_EQ(exporterOne->Stop(), 0);
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return !b.Find("one")->live; }));
    board = hub->Take();
    EXPECT_FALSE(board.Find("one")->Current());
    ASSERT_TRUE(board.Find("one")->summary.has_value());
    EXPECT_EQ(board.Find("one")->summary->nodes, 3u);
    exporterOne = std::make_unique<TestExporter>(dir, one, portOne, withToken);
    ASSERT_TRUE(exporterOne->ready());
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return b.Find("one")->Current(); }));
    hub.reset();
    EXPECT_EQ(exporterOne->Stop(), 0);
    EXPECT_EQ(exporterTwo.Stop(), 0);
}

TEST(HubFollower, AHostThatStopsWithItsConnectionOpenIsShownDownByTheSilence) {
    TempDir dir;
    const std::string usernet = dir.File("usernet.dat");
    Sim({"create", usernet, "--nodes", "4"});
    const int port = FreePort();
    TestExporter exporter(dir, usernet, port, {});
    ASSERT_TRUE(exporter.ready());
    std::ofstream(dir.File("hosts.yml"))
        << "hosts:\n  - {name: held, url: 'http://127.0.0.1:" << port << "'}\n";
    HostsFile hosts;
    std::string error;
    ASSERT_TRUE(ReadHostsFile(dir.File("hosts.yml"), hosts, error)) << error;
    std::unique_ptr<HubFollower> hub = HubFollower::Start(hosts, error);
    ASSERT_TRUE(hub) << error;
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return b.Find("held")->Current(); }));

    // Stopped, the exporter ends no stream: only the keep-alives that no
    // longer come tell the hub. Its counts stay, not current. The wait is three
    // times the 10 s of silence the hub takes for down, and short of the 40 s
    // that any stream of ours is given.
    exporter.Pause();
    ASSERT_TRUE(WaitForBoard(
        *hub, [](const HostBoard& b) { return !b.Find("held")->live; }, 30s));
    HostBoard board = hub->Take();
    EXPECT_EQ(board.Find("held")->downWhy, "stream silent");
    ASSERT_TRUE(board.Find("held")->summary.has_value());
    EXPECT_EQ(board.Find("held")->summary->nodes, 4u);
    EXPECT_FALSE(board.Find("held")->Current());

    exporter.Resume();
    ASSERT_TRUE(WaitForBoard(*hub, [](const HostBoard& b) { return b.Find("held")->Current(); }));
    hub.reset();
    EXPECT_EQ(exporter.Stop(), 0);
}

}  // namespace
