// The event-stream client against real exporters: a snapshot and the changes
// after it, down when the exporter stops and live again when it is back, and
// each way an attempt fails told apart.
#include "net/event_stream_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/test_exporter.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// What the callbacks gathered for one stream. Nothing is reset when a stream reconnects, so the
// tests index events and downs in order of arrival across restarts, and a second connection shows
// as lives == 2.
struct Seen {
    int lives = 0;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<StreamDown> downs;
    std::string lastDetail;
};

// The callbacks hold the map by reference, so it has to outlive the streams; both tests declare it
// first, which destroys it last. seen[id] makes an empty entry on first use, so a condition may
// ask about a stream that has reported nothing yet.
StreamCallbacks Recording(std::map<int, Seen>& seen) {
    return {[&seen](int id) { ++seen[id].lives; },
            [&seen](int id, std::string_view event, std::string_view data) {
                // Copied into strings, so the record does not depend on the buffer behind the
                // views.
                seen[id].events.emplace_back(std::string(event), std::string(data));
            },
            [&seen](int id, StreamDown why, const std::string& detail) {
                seen[id].downs.push_back(why);
                seen[id].lastDetail = detail;
            }};
}

// Runs the streams until done() or a minute has passed (which only bounds a failure).
template <typename Done>
bool RunUntil(EventStreams& streams, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The condition is tested before the first Run, so one that already holds returns at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        streams.Run(100ms);
    }
    return true;
}

void WritePrivate(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode changes and before an exporter is started on it.
    std::ofstream(path) << text;
    chmod(path.c_str(), 0600);
}

TEST(EventStreams, FollowsAnExporterThroughItsStopAndRestart) {
    TempDir dir;
    const std::string usernet = dir.File("usernet.dat");
    ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "create", usernet, "--nodes", "3"}).exitCode, 0);
    WritePrivate(dir.File("token"), "tok-123\n");
    // Kept for the whole test: the target's URL is fixed, so the restarted exporter must listen on
    // the same port.
    const int port = FreePort();
    const std::vector<std::string> withToken = {"--listen-token-file", dir.File("token")};
    auto exporter = std::make_unique<TestExporter>(dir, usernet, port, withToken);
    ASSERT_TRUE(exporter->ready());

    std::map<int, Seen> seen;
    EventStreams streams(Recording(seen));
    StreamTarget target;
    target.url = "http://127.0.0.1:" + std::to_string(port) + "/events";
    target.bearerToken = "tok-123";
    const int id = streams.Add(target);
    ASSERT_TRUE(RunUntil(streams, [&] { return !seen[id].events.empty(); }));
    EXPECT_EQ(seen[id].lives, 1);
    EXPECT_EQ(seen[id].events[0].first, "snapshot");
    // Ten characters take in the opening bracket and the first node's number: a snapshot is an
    // array that begins at node 1.
    EXPECT_EQ(seen[id].events[0].second.substr(0, 10), "[{\"node\":1");

    ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "set", usernet, "--node", "2", "--status", "P",
                          "--name", "ANN LEE"})
                  .exitCode,
              0);
    ASSERT_TRUE(RunUntil(streams, [&] { return seen[id].events.size() >= 2; }));
    // A change has an empty event name, and its data describes the changed node.
    EXPECT_EQ(seen[id].events[1].first, "");
    // Number and status are matched as one piece, so a P on another node would not pass.
    EXPECT_NE(seen[id].events[1].second.find("\"node\":2,\"status\":\"P\""), std::string::npos)
        << seen[id].events[1].second;
    EXPECT_NE(seen[id].events[1].second.find("\"name\":\"ANN LEE\""), std::string::npos);

    EXPECT_EQ(exporter->Stop(), 0);
    ASSERT_TRUE(RunUntil(streams, [&] { return !seen[id].downs.empty(); }));
    // A live stream that closes is Ended; the next attempt finds no listener on the port and is
    // Refused.
    EXPECT_EQ(seen[id].downs[0], StreamDown::Ended);

    // Attempts meanwhile are refused; once it is back the stream is live
    // again, with a new snapshot.
    ASSERT_TRUE(RunUntil(streams, [&] { return seen[id].downs.size() >= 2; }));
    EXPECT_EQ(seen[id].downs[1], StreamDown::Refused);
    // The new exporter is constructed before the assignment destroys the old one, so the old one
    // must already have stopped and given up the port.
    exporter = std::make_unique<TestExporter>(dir, usernet, port, withToken);
    ASSERT_TRUE(exporter->ready());
    // Three events: the first snapshot, the change to node 2 and the snapshot after the restart.
    ASSERT_TRUE(
        RunUntil(streams, [&] { return seen[id].lives == 2 && seen[id].events.size() >= 3; }));
    EXPECT_EQ(seen[id].events[2].first, "snapshot");
    // The name was set before the stop and comes back because the new exporter reads the same
    // usernet file.
    EXPECT_NE(seen[id].events[2].second.find("\"name\":\"ANN LEE\""), std::string::npos);
    EXPECT_EQ(exporter->Stop(), 0);
}

// All the cases run side by side in one EventStreams, so a failure must be reported under its own
// stream's id.
TEST(EventStreams, TellsEachFailureApart) {
    TempDir dir;
    const std::string usernet = dir.File("usernet.dat");
    ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "create", usernet, "--nodes", "2"}).exitCode, 0);
    WritePrivate(dir.File("token"), "tok-123\n");
    const int port = FreePort();
    TestExporter exporter(dir, usernet, port, {"--listen-token-file", dir.File("token")});
    ASSERT_TRUE(exporter.ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    struct Case {
        const char* what;
        std::string url;
        std::string token;
        StreamDown why;
    };
    // The two wrong pages carry the right token, so their failure cannot be put down to the login.
    // The TLS case uses the exporter's own port, where something does listen, so it is not a
    // refusal.
    const Case cases[] = {
        {"nothing listens", "http://127.0.0.1:" + std::to_string(FreePort()) + "/events", "",
         StreamDown::Refused},
        {"a wrong token", base + "/events", "tok-124", StreamDown::WrongLogin},
        {"no token where one is asked", base + "/events", "", StreamDown::WrongLogin},
        {"not a stream", base + "/metrics", "tok-123", StreamDown::NotOurs},
        {"no such page", base + "/no/such", "tok-123", StreamDown::NotOurs},
        {"TLS to a plain listener", "https://127.0.0.1:" + std::to_string(port) + "/events",
         "tok-123", StreamDown::TlsFailed},
    };
    std::map<int, Seen> seen;
    EventStreams streams(Recording(seen));
    std::vector<int> ids;
    for (const Case& c : cases) {
        StreamTarget target;
        target.url = c.url;
        target.bearerToken = c.token;
        // Added in the order of the cases, so ids[i] belongs to cases[i].
        ids.push_back(streams.Add(target));
    }
    ASSERT_TRUE(RunUntil(streams, [&] {
        for (const int id : ids) {
            if (seen[id].downs.empty()) return false;
        }
        return true;
    }));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Seen& s = seen[ids[i]];
        EXPECT_EQ(s.lives, 0) << cases[i].what;
        // Only the first report is compared, since a stream may fail again while the others are
        // still waiting for theirs.
        EXPECT_EQ(s.downs[0], cases[i].why)
            << cases[i].what << ": " << StreamDownText(s.downs[0]) << ", " << s.lastDetail;
        // "tok-12" begins both tok-123 and tok-124, so one search shows that neither token got
        // into the detail text.
        EXPECT_EQ(s.lastDetail.find("tok-12"), std::string::npos) << s.lastDetail;
    }
    EXPECT_EQ(exporter.Stop(), 0);
}

}  // namespace
