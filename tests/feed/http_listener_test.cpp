// The HTTP listener on a real socket, asked by curl: routes by exact path, a
// streamed reply read as it is produced, what it answers by itself, and the
// addresses it takes.
#include "net/http_listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/child_process.h"

namespace {

// Runs curl with the fixed options first and the caller's after them, so a test passes its own
// options and then the URL. The 20 second limit turns a reply that never ends into a failed
// comparison and not a hung test.
ProcessResult Curl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/curl", "-s", "--max-time", "20"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

TEST(HttpListenerTest, RoutesBodiesAndStreams) {
    // Declared before the routes and the listener, so it is destroyed after them: the handlers
    // hold it by reference. It is not reset between requests.
    std::atomic<int> chunksLeft{3};
    std::vector<HttpRoute> routes;
    routes.push_back({"/plain", [](const HttpRequest& request) {
                          HttpReply reply;
                          reply.body = "method " + request.method + " path " + request.path + "\n";
                          return reply;
                      }});
    routes.push_back({"/events", [&chunksLeft](const HttpRequest&) {
                          HttpReply reply;
                          reply.contentType = "text/event-stream";
                          reply.stream = [&chunksLeft](char* buffer, std::size_t room) -> long {
                              // Counts down from 3: the calls that find 3, 2 and 1 give an event,
                              // the one that finds 0 ends the stream and leaves -1. A later
                              // request therefore ends at its first call.
                              if (chunksLeft-- <= 0) return kHttpStreamEnd;
                              const std::string event = "data: tick\n\n";
                              // An event is 12 bytes and goes out whole or not at all, since the
                              // return value tells how many bytes of the buffer were filled.
                              if (room < event.size()) return kHttpStreamEnd;
                              event.copy(buffer, event.size());
                              return static_cast<long>(event.size());
                          };
                          return reply;
                      }});
    std::string error;
    auto listener = StartHttpListener("127.0.0.1:0", std::move(routes), error);
    ASSERT_TRUE(listener) << error;
    // The text holds the port as well, which had to be asked for because port 0 lets the system
    // choose a free one.
    const std::string base = "http://" + HttpListenerHost(*listener);
    EXPECT_NE(HttpListenerPort(*listener), 0u);

    // The query is cut off both for finding the route and in the path the handler sees.
    EXPECT_EQ(Curl({base + "/plain?x=1"}).out, "method GET path /plain\n");
    EXPECT_EQ(Curl({base + "/events"}).out, "data: tick\n\ndata: tick\n\ndata: tick\n\n");
    // The count is used up by now, so the body is empty; the content type must be sent all the
    // same.
    const ProcessResult type = Curl({"-o", "/dev/null", "-w", "%{content_type}", base + "/events"});
    EXPECT_EQ(type.out, "text/event-stream");

    struct Case {
        std::vector<std::string> args;
        std::string status;
    };
    const Case cases[] = {
        {{base + "/nothing"}, "404"},
        {{base + "/plain/"}, "404"},  // exact paths only
        {{"-X", "POST", "-d", "x", base + "/plain"}, "405"},
        {{"-I", base + "/plain"}, "200"},
    };
    // The 405 case shows that a known path with a wrong method is told apart from an unknown path,
    // and -I that HEAD is answered where GET is.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-o", "/dev/null", "-w", "%{http_code}"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Curl(args).out, c.status) << c.args.back();
    }
}

TEST(HttpListenerTest, AddressesTakenAndRefused) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;  // the address part HttpListenerHost shows
    };
    const Case cases[] = {
        {"0", true, "127.0.0.1"},   {":0", true, "127.0.0.1"}, {"127.0.0.1:0", true, "127.0.0.1"},
        {"[::1]:0", true, "[::1]"}, {"65536", false, ""},      {"localhost:0", false, ""},
        {"1.2.3:80", false, ""},    {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto listener = StartHttpListener(c.text, {}, error);
        EXPECT_EQ(static_cast<bool>(listener), c.ok) << c.text << ": " << error;
        if (listener) {
            const std::string host = HttpListenerHost(*listener);
            // The last colon is the one before the port, so "[::1]:4000" gives "[::1]" although
            // the address has colons itself.
            EXPECT_EQ(host.substr(0, host.rfind(':')), c.host) << c.text;
        } else {
            // Searching backwards from position 0 can only match at the start, so this asks for a
            // prefix; the reason after it is free.
            EXPECT_EQ(error.rfind("--listen " + c.text + ": ", 0), 0u) << error;
        }
    }
    // A port in use is refused with the reason.
    std::string error;
    // Has to stay alive until the second attempt, or the port would be free again.
    auto first = StartHttpListener("127.0.0.1:0", {}, error);
    ASSERT_TRUE(first);
    const std::string taken = "127.0.0.1:" + std::to_string(HttpListenerPort(*first));
    testing::internal::CaptureStderr();
    auto second = StartHttpListener(taken, {}, error);
    EXPECT_FALSE(second);
    EXPECT_EQ(error, "--listen " + taken + ": cannot listen there (Address already in use)");
    // Only that: not the library's own line beside it, which names port 0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
