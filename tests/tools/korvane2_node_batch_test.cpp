// korvane2-node on several nodes at once (--node again and again, --class),
// run as the program it is on real files, with real second processes
// holding real locks on records during the batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned kNodes = 8;

// Two hours before now, by the time of day: past any --hung-after below 120.
LONG TwoHoursAgo() {
    return (TimeOfDayNow() + 86400 - 7200) % 86400;
}

NodeRecord RecordIn(const Bytes& file, unsigned k) {
    RecordImage image{};
    const std::size_t offset = RecordOffset(kNodes, k);
    std::copy(file.begin() + static_cast<long>(offset),
              file.begin() + static_cast<long>(offset + kRecordSize), image.begin());
    return DecodeNodeRecord(image);
}

Bytes RecordBytes(const Bytes& file, unsigned k) {
    const std::size_t offset = RecordOffset(kNodes, k);
    return Bytes(file.begin() + static_cast<long>(offset),
                 file.begin() + static_cast<long>(offset + kRecordSize));
}

// None while the file is not there yet.
std::vector<nlohmann::json> TrailLines(const std::string& path) {
    if (!std::filesystem::exists(path)) return {};
    const Bytes bytes = ReadBytes(path);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<nlohmann::json> entries;
    for (std::string line; std::getline(lines, line);)
        entries.push_back(nlohmann::json::parse(line));
    return entries;
}

std::set<unsigned> NodesIn(const std::vector<nlohmann::json>& lines) {
    std::set<unsigned> nodes;
    for (const nlohmann::json& line : lines) nodes.insert(line["node"].get<unsigned>());
    return nodes;
}

const nlohmann::json* LineOf(const std::vector<nlohmann::json>& lines, unsigned k) {
    for (const nlohmann::json& line : lines) {
        if (line["node"] == k) return &line;
    }
    return nullptr;
}

// Node by node: what each class is made of.
//   1 free           5 drop now, two hours old (still waiting for its drop)
//   2 paging         6 in a door
//   3 in a door, two hours old (probably hung)
//   4 waiting for a drop   7 offline   8 chatting with the sysop
class NodeBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const LONG now = TimeOfDayNow();
        std::vector<NodeRecord> records = {
            MakeRecord(' ', "", "", "", ""),
            MakeRecord('P', "BOB SMITH", "RIGA", "PAGING", ""),
            MakeRecord('D', "ANN LEE", "OSLO", "IN A DOOR", "hi"),
            MakeRecord('W', "CY TWO", "BERN", "", ""),
            MakeRecord('X', "DI FOUR", "LYON", "", ""),
            MakeRecord('D', "ED FIVE", "GENT", "IN A DOOR", ""),
            MakeRecord('0', "", "", "", ""),
            MakeRecord('C', "FAY SIX", "KIEL", "", ""),
        };
        for (NodeRecord& r : records) r.lastUpdate = now;
        records[2].lastUpdate = TwoHoursAgo();
        records[4].lastUpdate = TwoHoursAgo();
        WriteBytes(path_, UsernetImage(153, kNodes, records));
    }

    ProcessResult Node(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/env", "LC_ALL=C.UTF-8", KORVANE2_NODE_PATH, path_});
        return RunProcess(args);
    }

    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
    std::string trail_ = dir_.File("trail.json");
};

// --class picks exactly the nodes of its class as read at the start; each
// gets the action and its trail line, every other byte of the file stays.
TEST_F(NodeBatchTest, ClassPicksExactlyItsNodes) {
    struct Case {
        std::vector<std::string> args;
        std::set<unsigned> nodes;
    };
    const Case cases[] = {
        {{"--class", "needs-sysop"}, {2, 3, 4, 5}},
        {{"--class", "hung"}, {3}},
        {{"--class", "callers"}, {2, 3, 4, 5, 6, 8}},
        {{"--class", "needs-sysop", "--hung-after", "0"}, {2, 4, 5}},
        {{"--class", "hung", "--hung-after", "0"}, {}},
        {{"--class", "hung", "--hung-after", "150"}, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::remove(trail_.c_str());
        const Bytes before = ReadBytes(path_);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--recycle", "--trail", trail_});
        const std::string what = c.args[1] + (c.args.size() > 2 ? " " + c.args[3] : "");
        const ProcessResult r = Node(args);
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        const Bytes after = ReadBytes(path_);
        ASSERT_EQ(after.size(), before.size());
        for (unsigned k = 1; k <= kNodes; ++k) {
            if (c.nodes.count(k) != 0) {
                EXPECT_EQ(RecordIn(after, k).status, 'R') << what << ": node " << k;
            } else {
                EXPECT_EQ(RecordBytes(after, k), RecordBytes(before, k)) << what << ": node " << k;
            }
        }
        const std::size_t header = RecordOffset(kNodes, 1);
        EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<long>(header)),
                  Bytes(before.begin(), before.begin() + static_cast<long>(header)))
            << what;
        const std::vector<nlohmann::json> lines = TrailLines(trail_);
        EXPECT_EQ(lines.size(), c.nodes.size()) << what;
        EXPECT_EQ(NodesIn(lines), c.nodes) << what;
        for (const nlohmann::json& line : lines) EXPECT_EQ(line["result"], "written") << line;
    }
}

// --dry-run names each node, its caller and the change, and writes nothing:
// the usernet file and the trail file stay as they were, byte for byte.
TEST_F(NodeBatchTest, DryRunListsEachNodeAndWritesNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--node", "2", "-n", "06", "--node", "1", "--message", "Back soon"},
         "would write 3 nodes:\n"
         "node 2 (BOB SMITH): status 'P' (Paging SysOp) -> 'M' (Rcvd Brdcst Msg), message \"\" "
         "-> \"Back soon\"\n"
         "node 6 (ED FIVE): status 'D' (In DOOR) -> 'M' (Rcvd Brdcst Msg), message \"\" -> "
         "\"Back soon\"\n"
         "node 1 (no caller): status ' ' (NoCaller (clear)) -> 'M' (Rcvd Brdcst Msg), message "
         "\"\" -> \"Back soon\"\n"},
        {{"--class", "needs-sysop", "--drop-now"},
         "would write 4 nodes:\n"
         "node 2 (BOB SMITH): status 'P' (Paging SysOp) -> 'X' (Drop to DOS NOW!)\n"
         "node 3 (ANN LEE): status 'D' (In DOOR) -> 'X' (Drop to DOS NOW!)\n"
         "node 4 (CY TWO): status 'W' (Wait/Drop to DOS) -> 'X' (Drop to DOS NOW!)\n"
         "node 5 (DI FOUR): status 'X' (Drop to DOS NOW!) -> 'X' (Drop to DOS NOW!)\n"},
        {{"--class", "hung", "--hung-after", "0", "--offline"},
         "no node is in the class hung; nothing would be written\n"},
    };
    const std::string earlier = "{\"earlier\":true}\n";
    WriteBytes(trail_, Bytes(earlier.begin(), earlier.end()));
    const Bytes before = ReadBytes(path_);
    const Bytes trailBefore = ReadBytes(trail_);
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--dry-run", "--trail", trail_});
        const ProcessResult r = Node(args);
        EXPECT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(ReadBytes(path_), before) << c.args[0];
        EXPECT_EQ(ReadBytes(trail_), trailBefore) << c.args[0];
    }
}

// A node that `usernet-sim lock` holds through the batch (past the wait) is named and left alone;
// every other node is written, exit status 7. Named with --node, it was attempted and has its trail
// line; picked by
// --class it could not even be judged, and has none.
TEST_F(NodeBatchTest, NodeLockedThroughTheBatchIsNamedAndTheOthersWritten) {
    struct Case {
        std::vector<std::string> args;
        std::set<unsigned> written;
        std::set<unsigned> trailed;
    };
    const Case cases[] = {
        {{"--node", "2", "--node", "3", "--node", "4"}, {2, 4}, {2, 3, 4}},
        {{"--class", "callers"}, {2, 4, 5, 6, 8}, {2, 4, 5, 6, 8}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::remove(trail_.c_str());
        BackgroundProcess holder(
            {USERNET_SIM_PATH, "lock", path_, "--node", "3", "--seconds", "120"});
        ASSERT_EQ(holder.ReadLine(10000), std::optional<std::string>("locked node 3"));
        const Bytes before = ReadBytes(path_);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--offline", "--trail", trail_});
        const ProcessResult r = Node(args);
        holder.Signal(SIGTERM);  // held well past the wait, however slow the machine
        EXPECT_EQ(holder.Wait(), 0);
        EXPECT_EQ(r.exitCode, 7) << c.args[0] << ": " << r.err;
        EXPECT_NE(
            r.err.find(path_ + ": node 3 left alone: cannot be read (locked for more than 10 s)\n"),
            std::string::npos)
            << r.err;
        const Bytes after = ReadBytes(path_);
        for (unsigned k = 1; k <= kNodes; ++k) {
            if (c.written.count(k) != 0) {
                EXPECT_EQ(RecordIn(after, k).status, '0') << c.args[0] << ": node " << k;
            } else {
                EXPECT_EQ(RecordBytes(after, k), RecordBytes(before, k))
                    << c.args[0] << ": node " << k;
            }
        }
        const std::vector<nlohmann::json> lines = TrailLines(trail_);
        EXPECT_EQ(lines.size(), c.trailed.size()) << c.args[0];
        EXPECT_EQ(NodesIn(lines), c.trailed) << c.args[0];
        if (const nlohmann::json* line = LineOf(lines, 3)) {
            EXPECT_EQ((*line)["result"], "failed") << *line;
            EXPECT_EQ((*line)["error"], "the record stayed locked by another process") << *line;
        }
    }
}

// A node's record changed after the batch read it and before its commit: the
// commit, comparing against the record as read, leaves it alone and names it;
// the node before it is written. The change is made while node 3's commit
// waits for its write lock behind a reader's shared lock, which the first
// read went through; node 2's trail line says the batch is past it.
TEST_F(NodeBatchTest, RecordChangedSinceTheReadIsLeftAloneAndNamed) {
    ChildLockHolder reader(path_, RecordOffset(kNodes, 3), kRecordSize, LockKind::Classic,
                           LockMode::Shared);
    ASSERT_TRUE(reader.holding());
    BackgroundProcess tool({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1; ", KORVANE2_NODE_PATH, path_,
                            "--node", "2", "--node", "3", "--offline", "--trail", trail_});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Whole lines only: the tool may be half-way through one.
    auto lineEnds = [this] {
        if (!std::filesystem::exists(trail_)) return std::ptrdiff_t{0};
        const Bytes bytes = ReadBytes(trail_);
        return std::count(bytes.begin(), bytes.end(), '\n');
    };
    while (lineEnds() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(TrailLines(trail_).size(), 1u) << "node 2's commit never came";
    SetUsernetStatus(path_, kNodes, 3, 'G');  // the node writes its record meanwhile
    reader.Release();
    std::string output;
    while (const std::optional<std::string> line = tool.ReadLine(30000)) output += *line + "\n";
    EXPECT_EQ(tool.Wait(), 7) << output;
    EXPECT_NE(output.find(path_ +
                          ": node 3 (ANN LEE) left alone: its record changed since it was read\n"),
              std::string::npos)
        << output;
    const Bytes after = ReadBytes(path_);
    EXPECT_EQ(RecordIn(after, 2).status, '0');
    EXPECT_EQ(RecordIn(after, 3).status, 'G');
    const std::vector<nlohmann::json> lines = TrailLines(trail_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["node"], 2);
    EXPECT_EQ(lines[0]["result"], "written");
    EXPECT_EQ(lines[1]["node"], 3);
    EXPECT_EQ(lines[1]["result"], "failed");
    EXPECT_EQ(lines[1].value("error", std::string()), "the record was changed by a node since");
}

// The batch's other outcomes, each with its exit status, what it writes and
// its trail lines.
TEST_F(NodeBatchTest, OutcomesOfABatch) {
    struct Case {
        std::string what;
        std::string file;  // empty: the fixture's
        std::vector<std::string> args;
        int exit;
        std::set<unsigned> written;
        std::vector<std::string> trail;  // "K result" per line, in order
    };
    const Case cases[] = {
        {"each node once",
         "",
         {"-n", "2", "-n", "6", "-n", "2"},
         0,
         {2, 6},
         {"2 written", "6 written"}},
        {"a number not in the file",
         "",
         {"-n", "2", "-n", "9", "-n", "12"},
         3,
         {},
         {"9 failed", "12 failed"}},
        {"no file", dir_.File("missing"), {"-n", "2", "-n", "3"}, 1, {}, {"2 failed", "3 failed"}},
        {"both --node and --class", "", {"-n", "2", "--class", "hung"}, 64, {}, {}},
        {"a class of no such name", "", {"--class", "idle"}, 64, {}, {}},
        {"numbers after one --node", "", {"-n", "2", "3"}, 64, {}, {}},
        {"a number not decimal", "", {"-n", "2", "-n", "0x3"}, 64, {}, {}},
        {"no node", "", {}, 64, {}, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::remove(trail_.c_str());
        const Bytes before = ReadBytes(path_);
        std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=C.UTF-8", KORVANE2_NODE_PATH,
                                         c.file.empty() ? path_ : c.file};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.insert(argv.end(), {"--offline", "--trail", trail_});
        const ProcessResult r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, c.exit) << c.what << ": " << r.err;
        if (c.exit != 0) {
            EXPECT_NE(r.err, "") << c.what;
        }
        const Bytes after = ReadBytes(path_);
        for (unsigned k = 1; k <= kNodes; ++k) {
            if (c.written.count(k) != 0) {
                EXPECT_EQ(RecordIn(after, k).status, '0') << c.what << ": node " << k;
            } else {
                EXPECT_EQ(RecordBytes(after, k), RecordBytes(before, k))
                    << c.what << ": node " << k;
            }
        }
        std::vector<std::string> trail;
        if (c.exit != 64) {
            for (const nlohmann::json& line : TrailLines(trail_))
                trail.push_back(std::to_string(line["node"].get<unsigned>()) + " " +
                                line["result"].get<std::string>());
        }
        EXPECT_EQ(trail, c.trail) << c.what;
    }
}

// The trail file at the file-size limit, the usernet file well under it: every
// node of the batch is written and said so, the trail's failure told, exit
// status 6, never SIGXFSZ.
TEST_F(NodeBatchTest, TrailFilePastTheLimitIsToldAndEveryNodeStaysWritten) {
    const std::string filler = "{\"filler\":true}\n";
    std::string text;
    while (text.size() < 8192) text += filler;
    WriteBytes(trail_, Bytes(text.begin(), text.end()));
    const std::string fsize =
        "--fsize=" + std::to_string(text.size()) + ":" + std::to_string(text.size());
    const ProcessResult r = RunProcess({"/usr/bin/prlimit", fsize, KORVANE2_NODE_PATH, path_, "-n",
                                        "2", "-n", "6", "--drop-now", "--trail", trail_});
    EXPECT_EQ(r.exitCode, 6) << "(-1: killed by a signal) " << r.err;
    EXPECT_NE(r.err.find(path_ + ": 2 nodes written, but the trail file " + trail_ +
                         " could not take its line: File too large"),
              std::string::npos)
        << r.err;
    const Bytes after = ReadBytes(path_);
    EXPECT_EQ(RecordIn(after, 2).status, 'X');
    EXPECT_EQ(RecordIn(after, 6).status, 'X');
    EXPECT_EQ(ReadBytes(trail_).size(), text.size());
}

}  // namespace
