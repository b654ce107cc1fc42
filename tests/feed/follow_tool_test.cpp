// korvane2-status --follow as the program it is: NDJSON and time-stamped
// lines, a file that goes away and comes back, the ways it ends, and what it
// does to the file (nothing but read it).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for text to show in the file (the follower's standard error).
bool Shows(const std::string& path, const std::string& text, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Slurp(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class FollowToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "create", path_, "--nodes", "3"}).exitCode, 0);
        Set({"--node", "2", "--status", "P", "--name", "ANN LEE", "--time", "23:59:50"});
    }
    void Set(std::vector<std::string> args) {
        args.insert(args.begin(), {USERNET_SIM_PATH, "set", path_});
        ASSERT_EQ(RunProcess(args).exitCode, 0);
    }
    // The follower with its standard error in a file.
    std::unique_ptr<BackgroundProcess> Follow(const std::vector<std::string>& options) {
        std::string command = "exec '" + std::string(KORVANE2_STATUS_PATH) + "' --follow";
        for (const std::string& option : options) command += " '" + option + "'";
        command += " '" + path_ + "' 2>'" + err_ + "'";
        return std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/bin/sh", "-c", command});
    }

    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
    std::string err_ = dir_.File("stderr.txt");
};

TEST_F(FollowToolTest, JsonLinesForEveryNodeThenForEachChange) {
    // Node 2's time of day is fixed, so its age is whatever the clock says:
    // judged by age, it could be probably hung.
    auto follower = Follow({"--json", "--interval", "50", "--hung-after", "0"});
    std::vector<nlohmann::json> first;
    for (int i = 0; i < 3; ++i) {
        const auto line = follower->ReadLine(20000);
        ASSERT_TRUE(line);
        first.push_back(nlohmann::json::parse(*line));
    }
    EXPECT_EQ(first[0]["node"], 1);
    EXPECT_EQ(first[1]["node"], 2);
    EXPECT_EQ(first[1]["status_text"], "Paging SysOp");
    EXPECT_EQ(first[1]["name"], "ANN LEE");
    EXPECT_EQ(first[1]["class"], "needs_sysop");
    EXPECT_EQ(first[1]["last_update_text"], "23:59:50");
    EXPECT_TRUE(first[1]["age_seconds"].is_number_integer());
    const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(first[1]["observed_at"].get<std::string>(), rfc3339));

    Set({"--node", "3", "--status", "D", "--operation", "Playing LORD"});
    const auto change = follower->ReadLine(20000);
    ASSERT_TRUE(change);
    const nlohmann::json node3 = nlohmann::json::parse(*change);
    EXPECT_EQ(node3["node"], 3);
    EXPECT_EQ(node3["status_text"], "In DOOR");
    EXPECT_EQ(node3["operation"], "Playing LORD");
    EXPECT_EQ(node3["class"], "caller_on_line");
    EXPECT_LE(node3["age_seconds"].get<int>(), 5);  // just written, with the time of now

    follower->Signal(SIGTERM);
    EXPECT_EQ(follower->Wait(), 0);
    EXPECT_EQ(Slurp(err_), "");
}

TEST_F(FollowToolTest, LinesCarryATimeStampBeforeTheStatusLine) {
    const std::string once = RunProcess({KORVANE2_STATUS_PATH, "--node", "2", path_}).out;
    auto follower = Follow({});
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i) {
        const auto line = follower->ReadLine(20000);
        ASSERT_TRUE(line);
        lines.push_back(*line);
    }
    const std::regex stamped(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d) (Node \d+: .*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[1], match, stamped)) << lines[1];
    EXPECT_EQ(match[2].str() + "\n", once);
    follower->Signal(SIGINT);
    EXPECT_EQ(follower->Wait(), 0);
}

TEST_F(FollowToolTest, EndsCleanlyOnSignalsAndWhenTheReaderGoes) {
    for (int signal : {SIGINT, SIGTERM}) {
        auto follower = Follow({"--interval", "100000"});
        ASSERT_TRUE(follower->ReadLine(20000));
        follower->Signal(signal);
        EXPECT_EQ(follower->Wait(), 0) << signal;
    }
    // The reader goes while nothing changes: the follower must notice without
    // having anything to write.
    const ProcessResult piped =
        RunProcess({"/bin/bash", "-c",
                    "'" + std::string(KORVANE2_STATUS_PATH) + "' --follow --interval 100 '" +
                        path_ + "' | head -n 1 >/dev/null; echo \"${PIPESTATUS[0]}\""});
    EXPECT_EQ(piped.out, "0\n");
}

TEST_F(FollowToolTest, AFileThatGoesAwayOrTurnsBadIsReportedAndFollowedAgain) {
    auto follower = Follow({"--json", "--interval", "30"});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(follower->ReadLine(20000));

    const std::string saved = dir_.File("saved.dat");
    std::filesystem::rename(path_, saved);
    EXPECT_TRUE(
        Shows(err_, "korvane2-status: " + path_ + ": No such file or directory (still trying)\n"));
    std::vector<unsigned char> bad = ReadBytes(saved);
    bad[0] = 156;  // version 156
    WriteBytes(path_, bad);
    EXPECT_TRUE(Shows(err_, "korvane2-status: " + path_ +
                                ": not a usernet file: version 156 is outside 150 to 155 (still "
                                "trying)\n"));
    std::filesystem::rename(saved, path_);
    EXPECT_TRUE(Shows(err_, "korvane2-status: " + path_ + ": readable again\n"));
    Set({"--node", "1", "--name", "BACK AGAIN"});
    bool seen = false;
    for (int i = 0; i < 5 && !seen; ++i) {
        const auto line = follower->ReadLine(20000);
        ASSERT_TRUE(line);
        seen = nlohmann::json::parse(*line)["name"] == "BACK AGAIN";
    }
    EXPECT_TRUE(seen);
    follower->Signal(SIGTERM);
    EXPECT_EQ(follower->Wait(), 0);
}

// Under strace: the file opened read-only and never written to, write-locked
// or changed under its path; and while nothing changes, an interval costs one
// call, a stat of the path (the file is local, so a write would have woken
// the follower).
TEST_F(FollowToolTest, ReadsTheFileAndNothingElseOneStatAnIntervalWhenNothingChanged) {
    ASSERT_TRUE(StraceWorks()) << "strace cannot trace here (scripts/deps installs it)";
    const std::string trace = dir_.File("trace.log");
    std::vector<std::string> command = StraceCommand(trace);
    command.insert(command.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0", KORVANE2_STATUS_PATH,
                                   "--follow", "--json", "--interval", "40", path_});
    BackgroundProcess follower(command);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(follower.ReadLine(20000));
    Set({"--node", "1", "--status", "T"});
    ASSERT_TRUE(follower.ReadLine(20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // strace does not pass a signal on: stop the traced program itself, whose
    // process id starts every line of the trace.
    const pid_t traced = std::stoi(Slurp(trace));
    ::kill(traced, SIGTERM);
    EXPECT_EQ(follower.Wait(), 0);

    const std::vector<Syscall> calls = ReadSyscallTrace(trace);
    const ReadOnlyTrace readOnly = AnalyseReadOnlyTrace(calls, path_);
    EXPECT_GT(readOnly.opens, 0u);
    EXPECT_EQ(readOnly.problems, std::vector<std::string>{});
    std::vector<std::vector<std::string>> passes(1);
    // Only the reader's shared lock for a read, and its release.
    for (const std::string& lock : readOnly.locks) {
        EXPECT_TRUE(lock == "F_OFD_SETLK F_RDLCK" || lock == "F_OFD_SETLK F_UNLCK") << lock;
    }
    for (const Syscall& call : calls) {
        if (call.pid != traced) continue;
        if (call.name == "ppoll") {
            passes.emplace_back();
        } else {
            passes.back().push_back(call.name);
        }
    }
    ASSERT_GT(passes.size(), 6u);
    // The last wait ends at the signal; the three before it found nothing new.
    for (std::size_t i = passes.size() - 4; i < passes.size() - 1; ++i) {
        EXPECT_EQ(passes[i], (std::vector<std::string>{"newfstatat"})) << i;
    }
}

// A write wakes the follower: with an interval of a minute, each change is
// still written, and a burst of changes to several nodes shows them all.
TEST_F(FollowToolTest, AWriteIsSeenLongBeforeTheInterval) {
    auto follower = Follow({"--json", "--interval", "60000"});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(follower->ReadLine(20000));
    const struct {
        std::vector<std::string> set;
        unsigned node;
        const char* name;
    } changes[] = {
        {{"--node", "1", "--name", "FIRST WRITE"}, 1, "FIRST WRITE"},
        {{"--node", "3", "--name", "SECOND WRITE"}, 3, "SECOND WRITE"},
        {{"--node", "3", "--name", "THIRD WRITE"}, 3, "THIRD WRITE"},
    };
    for (const auto& change : changes) {
        Set(change.set);
        const auto line = follower->ReadLine(20000);
        ASSERT_TRUE(line) << change.name;
        const nlohmann::json node = nlohmann::json::parse(*line);
        EXPECT_EQ(node["node"], change.node);
        EXPECT_EQ(node["name"], change.name);
    }
    // A new file renamed over the path is followed without waiting out the
    // interval either.
    const std::string fresh = dir_.File("fresh.dat");
    std::filesystem::copy_file(path_, fresh);
    ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "set", fresh, "--node", "2", "--name", "RENAMED IN"})
                  .exitCode,
              0);
    std::filesystem::rename(fresh, path_);
    const auto line = follower->ReadLine(20000);
    ASSERT_TRUE(line);
    EXPECT_EQ(nlohmann::json::parse(*line)["name"], "RENAMED IN");
    follower->Signal(SIGTERM);
    EXPECT_EQ(follower->Wait(), 0);
}

}  // namespace
