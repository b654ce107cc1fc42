// Every front end's read against a node that writes its record in two halves
// under its lock, sleeping between them and after letting go, on one CPU with
// it, so that it wakes and finishes at random points of the reader's read:
// the poller, the follow core, korvane2-status once and with --follow, and
// the exporter's /api/nodes. None may take a torn record; beside each, a plain
// unguarded read of the same record is the control that shows the
// half-written records are there to be taken. HALF_WRITER_SECONDS sets each
// run's length (2 s unless told).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "feed/follow.h"
#include "monitor/poller.h"
#include "sim_stamp.h"
#include "support/child_process.h"
#include "support/half_writer.h"
#include "support/line_stamp.h"
#include "support/poller_on_sim_file.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"
#include "usernet/usernet_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kNodes = 1;

std::chrono::milliseconds RunLength() {
    const char* seconds = std::getenv("HALF_WRITER_SECONDS");
    const double value = seconds != nullptr ? std::atof(seconds) : 0;
    return std::chrono::milliseconds(static_cast<long>((value > 0 ? value : 2) * 1000));
}

struct Tally {
    unsigned taken = 0;
    unsigned torn = 0;
    unsigned held = 0;  // reads a front end reported as held back (the one-shot)
    std::string example;

    void Count(StampCheck check, const std::string& what) {
        if (check == StampCheck::None) return;
        ++taken;
        if (check == StampCheck::Bad) {
            ++torn;
            example = what;
        }
    }
};

// The control: the record read with no guard, each read after giving the
// CPU away (to the writer, when it is awake), so that some land in the middle
// of its write.
void ControlReads(int fd, Tally& control) {
    for (int i = 0; i < 21; ++i) {
        ::sched_yield();
        RecordImage image{};
        if (ReadRecordAt(fd, RecordOffset(kNodes, 1), image) != RecordRead::Whole) continue;
        control.Count(CheckStamp(1, DecodeNodeRecord(image)), "control");
    }
}

// What a front end's step needs: the file, and the tally it adds to.
struct ReaderRun {
    std::string path;
    Clock::time_point end;
    Tally front;
    Tally control;
    int controlFd = -1;
};

// ---- The front ends --------------------------------------------------------

void PollerReads(ReaderRun& run) {
    OpenFileForPoller(run.path);  // made before the writer started
    while (Clock::now() < run.end) {
        testshell::Replaced().clear();
        ASSERT_EQ(PollNextNode(), 0);
        if (!testshell::Replaced().empty()) {
            run.front.Count(CheckLineStamp(testshell::Lines()[0]), testshell::Lines()[0]);
        }
        ControlReads(run.controlFd, run.control);
    }
    CloseUsernetForApp();
}

void FollowCoreReads(ReaderRun& run) {
    FollowState state;
    FollowStart(state, run.path);
    while (Clock::now() < run.end) {
        const FollowPass pass = FollowOnce(state);
        ASSERT_EQ(pass.problem, FollowProblem::None) << pass.message;
        for (unsigned k : pass.changed) {
            run.front.Count(CheckStamp(k, state.nodes[k - 1].record),
                            FieldText(state.nodes[k - 1].record.message, 81));
        }
        ControlReads(run.controlFd, run.control);
    }
    FollowStop(state);
}

void StatusOnceReads(ReaderRun& run) {
    while (Clock::now() < run.end) {
        const ProcessResult r = RunProcess({KORVANE2_STATUS_PATH, run.path});
        if (r.exitCode == 3) {
            ++run.front.held;  // held longer than the tool waits: left out
            EXPECT_EQ(r.out, "");
        } else {
            ASSERT_EQ(r.exitCode, 0) << r.err;
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);) {
                run.front.Count(CheckLineStamp(line), line);
            }
        }
        ControlReads(run.controlFd, run.control);
    }
}

void StatusFollowReads(ReaderRun& run) {
    BackgroundProcess follower({KORVANE2_STATUS_PATH, "--follow", "--interval", "1", run.path});
    while (Clock::now() < run.end) {
        while (const std::optional<std::string> line = follower.ReadLine(1)) {
            // A time stamp, then the line as the monitor shows it.
            const std::string shown = line->substr(line->find(' ') + 1);
            run.front.Count(CheckLineStamp(shown), shown);
        }
        ControlReads(run.controlFd, run.control);
    }
    follower.Signal(SIGTERM);
    EXPECT_EQ(follower.Wait(), 0);
}

// One GET on 127.0.0.1; the body, or nothing when the answer is not 200.
std::optional<std::string> HttpGet(unsigned port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                answer.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    const auto body = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.find(" 200 ") > 12 || body == std::string::npos) {
        return std::nullopt;
    }
    return answer.substr(body + 4);
}

// A string field of one node's JSON object; the simulator's texts need no
// escapes.
std::string JsonText(const std::string& object, const std::string& key) {
    const std::string start = "\"" + key + "\":\"";
    const auto at = object.find(start);
    if (at == std::string::npos) return {};
    const auto from = at + start.size();
    return object.substr(from, object.find('"', from) - from);
}

void ExporterApiReads(ReaderRun& run) {
    BackgroundProcess exporter({"/bin/sh", "-c",
                                std::string("exec '") + KORVANE2_EXPORT_PATH +
                                    "' --interval 1 --listen 127.0.0.1:0 '" + run.path + "' 2>&1"});
    unsigned port = 0;
    const std::regex serving(R"(serving http://127\.0\.0\.1:(\d+)/metrics)");
    while (port == 0) {
        const std::optional<std::string> line = exporter.ReadLine(20000);
        ASSERT_TRUE(line) << "the exporter said nothing of where it listens";
        std::smatch match;
        if (std::regex_search(*line, match, serving)) port = std::stoul(match[1]);
    }
    while (Clock::now() < run.end) {
        const std::optional<std::string> body = HttpGet(port, "/api/nodes");
        ASSERT_TRUE(body) << "/api/nodes did not answer";
        const auto open = body->find('{');
        if (open != std::string::npos && body->find("\"name\"", open) != std::string::npos) {
            const std::string object = body->substr(open, body->find('}', open) - open + 1);
            const std::string status = JsonText(object, "status");
            run.front.Count(
                CheckStampTexts(1, status.empty() ? 0 : static_cast<unsigned char>(status[0]),
                                JsonText(object, "name"), JsonText(object, "city"),
                                JsonText(object, "operation"), JsonText(object, "message")),
                object);
        }
        ControlReads(run.controlFd, run.control);
    }
    exporter.Signal(SIGTERM);
    EXPECT_EQ(exporter.Wait(), 0);
}

struct FrontEnd {
    const char* name;
    std::function<void(ReaderRun&)> reads;
};

TEST(HalfWriterReadersTest, NoFrontEndTakesATornRecordWhereAnUnguardedReadDoes) {
    const std::vector<FrontEnd> frontEnds = {
        {"poller", PollerReads},
        {"follow core", FollowCoreReads},
        {"korvane2-status", StatusOnceReads},
        {"korvane2-status --follow", StatusFollowReads},
        {"korvane2-export /api/nodes", ExporterApiReads},
    };
    const auto length = RunLength();
    for (const FrontEnd& frontEnd : frontEnds) {
        SCOPED_TRACE(frontEnd.name);
        TempDir dir;
        ReaderRun run;
        run.path = dir.File("usernet.dat");
        ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "create", run.path, "--nodes", "1"}).exitCode, 0);
        run.controlFd = ::open(run.path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(run.controlFd, 0);
        {
            HalfWriterOnOneCpu writer(run.path, kNodes, HalfWriterPause::Sleep);
            ASSERT_TRUE(writer.running());
            run.end = Clock::now() + length;
            frontEnd.reads(run);
            EXPECT_TRUE(writer.Stop()) << "the writer stopped by itself";
        }
        ::close(run.controlFd);
        if (HasFatalFailure()) return;
        std::cout << frontEnd.name << ": " << run.front.taken << " taken, " << run.front.torn
                  << " torn"
                  << (run.front.held ? ", " + std::to_string(run.front.held) + " held"
                                     : std::string())
                  << "; unguarded beside it: " << run.control.taken << " taken, "
                  << run.control.torn << " torn\n";
        EXPECT_EQ(run.front.torn, 0u) << run.front.example;
        EXPECT_GT(run.front.taken, 0u);
        EXPECT_GT(run.control.torn, 0u) << "the control never tore: the test proves nothing";
    }
}

}  // namespace
