// The follow core against real files, real locks held by other processes and
// the simulator writing at full speed.
#include "feed/follow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "feed/follow_node_json.h"
#include "platform/dos/doscalls.h"
#include "sim_stamp.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

std::vector<NodeRecord> Nodes(unsigned count) {
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= count; ++k) {
        records.push_back(MakeRecord('A', "CALLER " + std::to_string(k), "OSLO", "", ""));
    }
    return records;
}

// Writes node k's record in place, as a node does, without the header.
void WriteNode(const std::string& path, unsigned nodeCount, unsigned k, const NodeRecord& record) {
    std::vector<unsigned char> bytes = ReadBytes(path);
    const RecordImage image = EncodeNodeRecord(record);
    std::copy(image.begin(), image.end(), bytes.begin() + RecordOffset(nodeCount, k));
    // In place, so the file stays the same file.
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class FollowTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteBytes(path_, UsernetImage(152, 3, Nodes(3))); }
    void TearDown() override { FollowStop(state_); }

    FollowPass Pass() {
        if (state_.path.empty()) FollowStart(state_, path_);
        return FollowOnce(state_);
    }
    std::string Name(unsigned k) const {
        return FieldText(state_.nodes[k - 1].record.name, sizeof(NodeRecord::name));
    }

    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
    FollowState state_;
};

TEST_F(FollowTest, FirstPassYieldsEveryNodeThenOnlyWhatChanged) {
    FollowPass pass = Pass();
    EXPECT_EQ(pass.problem, FollowProblem::None);
    EXPECT_EQ(pass.changed, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_TRUE(Pass().changed.empty());

    NodeRecord changed = MakeRecord('P', "ANN LEE", "OSLO", "", "");
    WriteNode(path_, 3, 2, changed);
    pass = Pass();
    EXPECT_EQ(pass.changed, std::vector<unsigned>{2});
    EXPECT_EQ(Name(2), "ANN LEE");

    // Bytes past a text's terminator and the spare bytes are not shown: the
    // record is taken again, but nothing is yielded.
    changed.name[20] = 'Z';
    changed.spare[0] = 7;
    WriteNode(path_, 3, 2, changed);
    EXPECT_TRUE(Pass().changed.empty());
    EXPECT_EQ(state_.nodes[1].record.spare[0], 7);
}

TEST_F(FollowTest, LockedRecordKeepsItsLastStateUntilTheNodeLetsGo) {
    ASSERT_EQ(Pass().changed.size(), 3u);
    for (LockKind kind : {LockKind::Classic, LockKind::OpenFileDescription}) {
        const std::string name = std::string("LOCKED ") + LockKindName(kind);
        ChildLockHolder holder(path_, RecordOffset(3, 3), kRecordSize, kind);
        ASSERT_TRUE(holder.holding());
        WriteNode(path_, 3, 3, MakeRecord('D', name, "", "", ""));
        FollowPass pass = Pass();
        EXPECT_TRUE(pass.changed.empty()) << LockKindName(kind);
        EXPECT_EQ(pass.held, 1u);
        EXPECT_NE(Name(3), name);
        holder.Release();
        pass = Pass();
        EXPECT_EQ(pass.changed, std::vector<unsigned>{3});
        EXPECT_EQ(Name(3), name);
    }
}

TEST_F(FollowTest, FollowsTheFileReplacedShortenedAndGrown) {
    ASSERT_EQ(Pass().changed.size(), 3u);

    // Replaced: a new file renamed over the path, as an editor or a node
    // rebuilding the file does.
    std::vector<NodeRecord> replaced = Nodes(3);
    StoreFieldText(replaced[0].name, sizeof replaced[0].name, "NEW FILE");
    WriteBytes(dir_.File("new.dat"), UsernetImage(152, 3, replaced));
    std::filesystem::rename(dir_.File("new.dat"), path_);
    FollowPass pass = Pass();
    EXPECT_TRUE(pass.reopened);
    EXPECT_EQ(pass.changed, std::vector<unsigned>{1});
    EXPECT_EQ(Name(1), "NEW FILE");

    // Shortened: node 3's record cut in half. Its last state stays.
    std::filesystem::resize_file(path_, RecordOffset(3, 3) + 90);
    pass = Pass();
    EXPECT_EQ(pass.problem, FollowProblem::RecordsMissing);
    EXPECT_EQ(
        pass.message,
        path_ + ": 1 of 3 node records are missing (the file is shorter than its header says)");
    EXPECT_TRUE(FollowKnown(state_, 3));
    EXPECT_EQ(Name(3), "CALLER 3");

    // Grown: the header now has 5 nodes, and the file their records.
    std::vector<NodeRecord> grown = replaced;
    grown.push_back(MakeRecord('T', "FOURTH", "", "", ""));
    grown.push_back(MakeRecord('U', "FIFTH", "", "", ""));
    WriteBytes(path_, UsernetImage(152, 5, grown));
    pass = Pass();
    EXPECT_EQ(pass.problem, FollowProblem::None);
    // The records moved: the bit areas grew by a byte each at 9 nodes, not at 5.
    EXPECT_EQ(pass.changed, (std::vector<unsigned>{4, 5}));
    EXPECT_EQ(Name(5), "FIFTH");

    // Grown past 8 nodes: every record now sits two bytes further on.
    std::vector<NodeRecord> nine = grown;
    for (unsigned k = 6; k <= 9; ++k) nine.push_back(MakeRecord('A', "MORE", "", "", ""));
    WriteBytes(path_, UsernetImage(152, 9, nine));
    pass = Pass();
    EXPECT_EQ(pass.changed, (std::vector<unsigned>{6, 7, 8, 9}));
    EXPECT_EQ(Name(1), "NEW FILE");

    // And back to 2 nodes: the rest are gone.
    WriteBytes(path_, UsernetImage(152, 2, Nodes(2)));
    pass = Pass();
    EXPECT_EQ(pass.removed, (std::vector<unsigned>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pass.changed, std::vector<unsigned>{1});
    EXPECT_EQ(state_.nodes.size(), 2u);
}

TEST_F(FollowTest, BadFilesAreNamedAndFollowingGoesOnWhenTheyAreMended) {
    ASSERT_EQ(Pass().changed.size(), 3u);
    struct Case {
        const char* what;
        std::function<void()> make;
        FollowProblem problem;
        std::string message;
    };
    const std::string path = path_;
    const Case cases[] = {
        {"removed", [&] { std::filesystem::remove(path); }, FollowProblem::CannotOpen,
         "No such file or directory"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, FollowProblem::CannotOpen,
         "not a regular file"},
        {"a FIFO",
         [&] {
             std::filesystem::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         FollowProblem::CannotOpen, "not a regular file"},
        {"four bytes",
         [&] {
             std::filesystem::remove(path);
             WriteBytes(path, {0x96, 0, 3, 0});
         },
         FollowProblem::ShortHeader,
         "not a usernet file: cannot read the usernet header (the file has 4 bytes, the header "
         "is 6)"},
        {"version 156", [&] { WriteBytes(path, UsernetImage(156, 3, Nodes(3))); },
         FollowProblem::BadVersion, "not a usernet file: version 156 is outside 150 to 155"},
    };
    for (const Case& c : cases) {
        c.make();
        const FollowPass pass = Pass();
        EXPECT_EQ(pass.problem, c.problem) << c.what;
        EXPECT_EQ(pass.message, path_ + ": " + c.message) << c.what;
        EXPECT_TRUE(pass.changed.empty()) << c.what;
        EXPECT_EQ(state_.nodes.size(), 3u) << c.what;  // what was shown stays
    }
    std::vector<NodeRecord> mended = Nodes(3);
    StoreFieldText(mended[1].name, sizeof mended[1].name, "MENDED");
    WriteBytes(path_, UsernetImage(152, 3, mended));
    const FollowPass pass = Pass();
    EXPECT_EQ(pass.problem, FollowProblem::None);
    EXPECT_EQ(pass.changed, std::vector<unsigned>{2});
}

// Pins the clock and the zone, and puts both back afterwards.
class PinnedClock {
  public:
    PinnedClock(const char* zone, std::time_t at) {
        const char* old = std::getenv("TZ");
        if (old != nullptr) old_ = old;
        hadZone_ = old != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
        DosSetClockForTesting(at);
    }
    ~PinnedClock() {
        DosSetClockForTesting(std::nullopt);
        if (hadZone_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::string old_;
    bool hadZone_ = false;
};

TEST_F(FollowTest, AgeIsRightAcrossMidnight) {
    // 2026-12-22 00:00:10 UTC.
    constexpr std::time_t kJustAfterMidnight = 1'797'897'610;
    struct Case {
        LONG lastUpdate;
        std::optional<std::int64_t> age;
    };
    const Case cases[] = {
        {23 * 3600 + 59 * 60 + 50, 20},  // yesterday, ten seconds before midnight
        {5, 5},
        {10, 0},
        {20, 86'390},  // ten seconds ahead: yesterday's, not the coming one
        {86'400, std::nullopt},
        {-1, std::nullopt},
    };
    {
        PinnedClock clock("UTC", kJustAfterMidnight);
        const ObservedTime now = ObserveNow();
        EXPECT_EQ(now.rfc3339, "2026-12-22T00:00:10+00:00");
        EXPECT_EQ(now.epochSeconds, kJustAfterMidnight);
        for (const Case& c : cases) EXPECT_EQ(AgeSeconds(c.lastUpdate, now), c.age) << c.lastUpdate;

        std::vector<NodeRecord> records = Nodes(2);
        records[0].lastUpdate = 23 * 3600 + 59 * 60 + 50;
        records[1].lastUpdate = 90'000;
        WriteBytes(path_, UsernetImage(152, 2, records));
        ASSERT_EQ(Pass().changed.size(), 2u);
        EXPECT_EQ(state_.nodes[0].updatedEpoch, kJustAfterMidnight - 20);
        EXPECT_EQ(state_.nodes[1].updatedEpoch, std::nullopt);
        EXPECT_EQ(state_.nodes[0].observed.rfc3339, "2026-12-22T00:00:10+00:00");
    }
    {
        // Two hours east of UTC the same moment is 02:00:10 local.
        PinnedClock clock("XST-02", kJustAfterMidnight);
        const ObservedTime now = ObserveNow();
        EXPECT_EQ(now.rfc3339, "2026-12-22T02:00:10+02:00");
        EXPECT_EQ(now.epochSeconds, kJustAfterMidnight);
        EXPECT_EQ(AgeSeconds(2 * 3600, now), 10);
    }
}

// Each follower judges by the limit its program gave it: two in one process,
// over the same record, see it each by its own.
TEST_F(FollowTest, EachFollowerJudgesByItsOwnLimit) {
    // 2026-12-22 00:10:00 UTC.
    constexpr std::time_t kTenPastMidnight = 1'797'898'200;
    PinnedClock clock("UTC", kTenPastMidnight);
    std::vector<NodeRecord> records = Nodes(1);
    records[0].status = 'D';
    records[0].lastUpdate = 23 * 3600 + 39 * 60;  // 31 minutes before, yesterday
    WriteBytes(path_, UsernetImage(152, 1, records));
    struct Case {
        unsigned limit;
        DisplayClass expected;
    };
    const Case cases[] = {
        {30, DisplayClass::ProbablyHung},
        {60, DisplayClass::CallerOnLine},
        {0, DisplayClass::CallerOnLine},
    };
    std::vector<FollowState> states(std::size(cases));
    for (std::size_t i = 0; i < states.size(); ++i) {
        FollowStart(states[i], path_, cases[i].limit);
        ASSERT_EQ(FollowOnce(states[i]).changed, std::vector<unsigned>{1});
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].nodes[0].shownClass, cases[i].expected) << cases[i].limit;
        FollowStop(states[i]);
    }
}

// The simulator rewrites nodes 1 to 7 as fast as it can while node 8 is set
// now and then: no record taken may be torn, every value node 8 was given
// must be seen, and the busy nodes are not shut out for good.
// A node with a caller whose record stays the same turns probably hung as
// the clock passes the limit: the pass reports it again, observed anew, and
// its line of the feed carries the class.
TEST_F(FollowTest, AnUnchangedCallerTurnsProbablyHungAndIsReportedAgain) {
    // 2026-12-22 00:10:00 UTC.
    constexpr std::time_t kTenPastMidnight = 1'797'898'200;
    const auto classOf = [this](unsigned k) {
        std::string line;
        AppendFollowNodeJson(line, k, state_.nodes[k - 1], state_.hungAfterMinutes);
        const auto at = line.find("\"class\":\"");
        return at == std::string::npos ? line
                                       : line.substr(at + 9, line.find('"', at + 9) - at - 9);
    };
    PinnedClock clock("UTC", kTenPastMidnight);
    std::vector<NodeRecord> records = Nodes(3);
    records[0].status = 'D';
    records[0].lastUpdate = 23 * 3600 + 39 * 60;  // 31 minutes before, yesterday
    records[1].status = 'D';
    records[1].lastUpdate = 23 * 3600 + 41 * 60;  // 29 minutes
    records[2].lastUpdate = 20 * 3600;            // free: never hung
    WriteBytes(path_, UsernetImage(152, 3, records));
    ASSERT_EQ(Pass().changed.size(), 3u);
    EXPECT_EQ(classOf(1), "probably_hung");
    EXPECT_EQ(classOf(2), "caller_on_line");
    EXPECT_EQ(classOf(3), "free");
    EXPECT_TRUE(Pass().changed.empty());

    DosSetClockForTesting(kTenPastMidnight + 120);
    EXPECT_EQ(Pass().changed, std::vector<unsigned>{2});
    EXPECT_EQ(classOf(2), "probably_hung");
    EXPECT_EQ(state_.nodes[1].observed.epochSeconds, kTenPastMidnight + 120);
    EXPECT_TRUE(Pass().changed.empty());

    // A write brings it back.
    records[1].lastUpdate = 12 * 60;
    WriteNode(path_, 3, 2, records[1]);
    EXPECT_EQ(Pass().changed, std::vector<unsigned>{2});
    EXPECT_EQ(classOf(2), "caller_on_line");
}

TEST(FollowRaceTest, NoTornRecordAndEveryChangeOfAQuietNodeSeen) {
    TempDir dir;
    const std::string path = dir.File("usernet.dat");
    ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "create", path, "--nodes", "8"}).exitCode, 0);
    std::vector<std::string> run = {USERNET_SIM_PATH, "run", path,     "--rate", "1000000",
                                    "--seconds",      "5",   "--seed", "12"};
    for (unsigned k = 1; k <= 7; ++k) {
        run.push_back("--node");
        run.push_back(std::to_string(k));
    }
    BackgroundProcess nodes(run);

    FollowState state;
    FollowStart(state, path);
    unsigned taken = 0;
    unsigned held = 0;
    std::vector<unsigned> takenOf(9, 0);
    const auto follow = [&] {
        const FollowPass pass = FollowOnce(state);
        ASSERT_EQ(pass.problem, FollowProblem::None) << pass.message;
        held += pass.held;
        for (unsigned k : pass.changed) {
            ++taken;
            ++takenOf[k];
            if (k == 8) continue;
            const StampCheck check = CheckStamp(k, state.nodes[k - 1].record);
            ASSERT_NE(check, StampCheck::Bad)
                << "node " << k << " torn: " << FieldText(state.nodes[k - 1].record.message, 81);
        }
    };
    for (int i = 1; i <= 12; ++i) {
        const std::string message = "quiet change " + std::to_string(i);
        ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "set", path, "--node", "8", "--message", message})
                      .exitCode,
                  0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            follow();
            if (HasFatalFailure()) return;
            seen = FieldText(state.nodes[7].record.message, 81) == message;
        }
        ASSERT_TRUE(seen) << message;
    }
    // The simulator may have barely started by now on a loaded machine: the
    // follow goes on until every busy node was taken more than the first time
    // (the deadline only bounds a failure), and for 2000 passes at least.
    const auto shutOut = [&] {
        for (unsigned k = 1; k <= 7; ++k) {
            if (takenOf[k] < 2) return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < 2000 || (shutOut() && std::chrono::steady_clock::now() < deadline); ++i) {
        follow();
        if (HasFatalFailure()) return;
    }
    // At full speed the simulator does not stop for signals: it ends by itself.
    EXPECT_EQ(nodes.Wait(), 0);
    FollowStop(state);
    // Each busy node taken more than the first time; how many times is the
    // scheduler's business (bench/), and so is how often the guard had to
    // turn a record away.
    for (unsigned k = 1; k <= 7; ++k) EXPECT_GE(takenOf[k], 2u) << "node " << k;
    RecordProperty("taken", static_cast<int>(taken));
    RecordProperty("held", static_cast<int>(held));
    ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "check", path}).exitCode, 0);
}

}  // namespace
