#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "monitor/poller.h"
#include "platform/dos/doscalls.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_app_fixture.h"
#include "support/usernet_file.h"

namespace {

using testshell::FatalStopCalled;
using Strings = std::vector<std::string>;

std::string Placeholder(unsigned k) {
    return "Node " + std::to_string(k) + ": Initializing ListBox, please standby....";
}

const std::vector<NodeRecord> kThreeNodes = {
    MakeRecord('A', "ANN LEE", "OSLO", "Reading mail", "brb"),
    MakeRecord('D', "JOHN SMITH", "DENVER CO", "", ""),
    MakeRecord('0', "", "", "", ""),
};

const Strings kThreeLines = {
    "Node 1: Available (Chat), ANN LEE, OSLO, Reading mail, brb",
    "Node 2: In DOOR, JOHN SMITH, DENVER CO, No Operation Logged, No Message",
    "Node 3: Node Offline, , , No Operation Logged, No Message",
};

class PollerTest : public UsernetAppFixture {};

TEST_F(PollerTest, HeaderOfEveryValidVersionGivesTheNodeCount) {
    for (unsigned version = 150; version <= 155; ++version) {
        Open(UsernetImage(version, 3, kThreeNodes));
        ReadUsernetHeader();
        EXPECT_EQ(g_app.nodeCount, 3u) << version;
        CloseUsernetForApp();
    }
    EXPECT_EQ(testshell::Shown(), Strings{});
}

TEST_F(PollerTest, HeaderFailuresShowTheirTextAndStop) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* text;
    };
    const std::vector<unsigned char> full = UsernetImage(150, 3, kThreeNodes);
    const Case cases[] = {
        {"version 149", UsernetImage(149, 3, kThreeNodes),
         "Invalid version, or corupted\rusernet file"},
        {"version 156", UsernetImage(156, 3, kThreeNodes),
         "Invalid version, or corupted\rusernet file"},
        {"version 0", UsernetImage(0, 0, {}), "Invalid version, or corupted\rusernet file"},
        {"five bytes", {full.begin(), full.begin() + 5}, "Read error\rERROR Line 625"},
        {"empty file", {}, "Read error\rERROR Line 625"},
    };
    for (const auto& c : cases) {
        testshell::Reset();
        Open(c.bytes);
        EXPECT_THROW(ReadUsernetHeader(), FatalStopCalled) << c.what;
        EXPECT_EQ(testshell::Shown(), Strings{c.text}) << c.what;
        CloseUsernetForApp();
    }

    testshell::Reset();
    Open(full);
    CloseUsernetForApp();  // a handle that no longer exists cannot be positioned
    EXPECT_THROW(ReadUsernetHeader(), FatalStopCalled);
    EXPECT_EQ(testshell::Shown(), Strings{"Seek error\rERROR Line 608"});
}

TEST_F(PollerTest, HeaderWaitsForThePathToBecomeReadable) {
    Open(UsernetImage(150, 3, kThreeNodes));

    // A path readable from the start is not waited for at all: a wait that
    // ignored readability would take its whole ten seconds of the test's clock.
    DosSetClockForTesting(std::time(nullptr));
    const std::int64_t start = DosQueryWaitClock();
    ReadUsernetHeader();
    EXPECT_EQ(DosQueryWaitClock() - start, 0);
    EXPECT_EQ(g_app.nodeCount, 3u);
    DosSetClockForTesting(std::nullopt);

    // A path that becomes readable only later is waited for: the header read
    // comes back only once the path is there. Without the wait it would come
    // back at once, before the other thread had made the path.
    const std::string late = dir_.File("late.dat");
    std::strcpy(g_app.usernetPathOpened, late.c_str());
    std::thread appear([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::filesystem::create_hard_link(path_, late);
    });
    ReadUsernetHeader();
    const bool thereWhenTheReadCameBack = std::filesystem::exists(late);
    appear.join();
    EXPECT_TRUE(thereWhenTheReadCameBack);
    EXPECT_EQ(g_app.nodeCount, 3u);
    EXPECT_EQ(testshell::Shown(), Strings{});
}

TEST_F(PollerTest, HeaderWaitEndsAndTheReadGoesAhead) {
    Open(UsernetImage(152, 3, kThreeNodes));
    std::strcpy(g_app.usernetPathOpened, dir_.File("never.dat").c_str());
    // Ten seconds on the test's clock, no time at all on the real one.
    DosSetClockForTesting(std::time(nullptr));
    const std::int64_t start = DosQueryWaitClock();
    ReadUsernetHeader();
    EXPECT_EQ(DosQueryWaitClock() - start, 10'000);
    EXPECT_EQ(g_app.nodeCount, 3u);
    EXPECT_EQ(testshell::Shown(), Strings{});
}

TEST_F(PollerTest, FillingPutsOnePlaceholderPerNodeAndPollsRefreshRoundRobin) {
    OpenAndFill(UsernetImage(150, 3, kThreeNodes));
    EXPECT_EQ(testshell::Lines(), (Strings{Placeholder(1), Placeholder(2), Placeholder(3)}));
    EXPECT_EQ(g_app.pollCursor, 4u);

    Poll(3);
    EXPECT_EQ(testshell::Lines(), kThreeLines);
    // A line is replaced only when its record changed, so every record changes.
    std::vector<NodeRecord> changed = kThreeNodes;
    for (NodeRecord& record : changed) record.status = 'X';
    WriteBytes(path_, UsernetImage(150, 3, changed));
    Poll(2);
    EXPECT_EQ(testshell::Replaced(), (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(g_app.pollCursor, 3u);
    EXPECT_EQ(testshell::Shown(), Strings{});
}

TEST_F(PollerTest, NextPassShowsWhatANodeWrote) {
    OpenAndFill(UsernetImage(150, 3, kThreeNodes));
    Poll(3);
    std::vector<NodeRecord> changed = kThreeNodes;
    changed[1] = MakeRecord('X', "JOHN SMITH", "DENVER CO", "Leaving", "bye");
    WriteBytes(path_, UsernetImage(150, 3, changed));
    Poll(3);
    EXPECT_EQ(testshell::Lines()[1],
              "Node 2: Drop to DOS NOW!, JOHN SMITH, DENVER CO, Leaving, bye");
}

TEST_F(PollerTest, NoNodesMeansNoLinesAndPollsChangeNothing) {
    OpenAndFill(UsernetImage(150, 0, {}));
    EXPECT_EQ(testshell::Lines(), Strings{});
    Poll(3);
    EXPECT_EQ(testshell::Replaced(), std::vector<int>{});
    EXPECT_EQ(testshell::Shown(), Strings{});
}

TEST_F(PollerTest, PollWithoutReadAccessWarnsAndKeepsTheCursor) {
    OpenAndFill(UsernetImage(150, 3, kThreeNodes));
    Poll(1);
    std::filesystem::rename(path_, dir_.File("moved.dat"));
    EXPECT_EQ(PollNextNode(), 1);
    EXPECT_EQ(testshell::Shown(), Strings{"Read permission failure.\r1ERROR Line 665"});
    EXPECT_EQ(g_app.pollCursor, 2u);
    EXPECT_EQ(testshell::Replaced(), std::vector<int>{0});

    std::filesystem::rename(dir_.File("moved.dat"), path_);
    Poll(1);
    EXPECT_EQ(testshell::Replaced(), (std::vector<int>{0, 1}));
}

TEST_F(PollerTest, PermissionWarningIsNotStackedWhileItShows) {
    OpenAndFill(UsernetImage(150, 3, kThreeNodes));
    std::filesystem::remove(path_);
    std::vector<int> nested;
    testshell::SetShowErrorHook([&](const char*) {
        // Timer ticks arriving while the box is up.
        nested.push_back(PollNextNode());
        nested.push_back(PollNextNode());
    });
    EXPECT_EQ(PollNextNode(), 1);
    EXPECT_EQ(nested, (std::vector<int>{1, 1}));
    EXPECT_EQ(testshell::Shown().size(), 1u);
    // Once dismissed, the next failing poll warns again.
    EXPECT_EQ(PollNextNode(), 1);
    EXPECT_EQ(testshell::Shown().size(), 2u);
}

TEST_F(PollerTest, RecordLockedByANodeKeepsItsLineAndTheCursorMoves) {
    OpenAndFill(UsernetImage(150, 3, kThreeNodes));
    {
        ChildLockHolder node2(path_, RecordOffset(3, 2), kRecordSize);
        ASSERT_TRUE(node2.holding());
        Poll(4);  // node 2 is tried twice
        EXPECT_EQ(testshell::Lines(), (Strings{kThreeLines[0], Placeholder(2), kThreeLines[2]}));
        EXPECT_EQ(g_app.pollCursor, 4u);
    }
    Poll(2);
    EXPECT_EQ(testshell::Lines(), kThreeLines);
}

TEST_F(PollerTest, RecordsMissingFromAShortFileKeepTheirLines) {
    std::vector<unsigned char> bytes = UsernetImage(150, 3, kThreeNodes);
    bytes.resize(bytes.size() - 100);  // node 3 is cut short
    OpenAndFill(bytes);
    Poll(5);  // node 3 is tried twice; node 1's record has not changed
    EXPECT_EQ(testshell::Lines(), (Strings{kThreeLines[0], kThreeLines[1], Placeholder(3)}));
    EXPECT_EQ(testshell::Replaced(), (std::vector<int>{0, 1}));
    EXPECT_EQ(g_app.pollCursor, 2u);
    EXPECT_EQ(testshell::Shown(), Strings{});
}

// A record a node holds on one tick is tried again on the next before the
// cursor moves on, so one busy moment does not cost it a whole pass.
TEST_F(PollerTest, RecordHeldOnOneTickIsTriedAgainOnTheNext) {
    OpenAndFill(UsernetImage(150, 3, kThreeNodes));
    {
        ChildLockHolder node2(path_, RecordOffset(3, 2), kRecordSize);
        ASSERT_TRUE(node2.holding());
        Poll(2);
        EXPECT_EQ(g_app.pollCursor, 2u);  // still node 2
    }
    Poll(1);
    EXPECT_EQ(testshell::Lines()[1], kThreeLines[1]);
    EXPECT_EQ(g_app.pollCursor, 3u);
    EXPECT_EQ(testshell::Replaced(), (std::vector<int>{0, 1}));
}

// A record read as its line shows it leaves the list alone (nothing to
// paint); one that could not be read dims its line, and the same record read
// after that sets its look again although its bytes did not change.
TEST_F(PollerTest, AnUnchangedRecordChangesNothingAndADimmedLineGetsItsLookBack) {
    OpenAndFill(UsernetImage(150, 3, kThreeNodes));
    Poll(3);
    EXPECT_FALSE(LastPollChangedNothing());  // node 3's first line
    const std::vector<int> replaced = testshell::Replaced();
    Poll(3);
    EXPECT_TRUE(LastPollChangedNothing());
    EXPECT_EQ(testshell::Replaced(), replaced);
    EXPECT_EQ(testshell::Classes()[2], DisplayClass::Down);
    // Node 3 cut short: its read fails on both tries and dims it.
    const std::vector<unsigned char> whole = UsernetImage(150, 3, kThreeNodes);
    std::vector<unsigned char> cut = whole;
    cut.resize(cut.size() - 100);
    WriteBytes(path_, cut);
    Poll(4);  // nodes 1 and 2, node 3 twice
    EXPECT_FALSE(LastPollChangedNothing());
    EXPECT_EQ(testshell::Classes()[2], DisplayClass::NotCurrent);
    WriteBytes(path_, whole);
    Poll(1);  // node 1
    Poll(2);  // node 2, then node 3 with the bytes shown before
    EXPECT_FALSE(LastPollChangedNothing());
    EXPECT_EQ(testshell::Classes()[2], DisplayClass::Down);
    EXPECT_EQ(testshell::Lines(), kThreeLines);
    Poll(3);
    EXPECT_TRUE(LastPollChangedNothing());
}

// The check for a record read as shown compares it word by word with a tail
// of bytes after the last whole word: a change anywhere in the record, in its
// first word, across a word's edge or in its last byte, is one to show.
TEST_F(PollerTest, AChangeOfAnyOneByteOfARecordIsShown) {
    const std::vector<unsigned char> whole = UsernetImage(150, 3, kThreeNodes);
    OpenAndFill(whole);
    Poll(3);
    const std::size_t node2 = static_cast<std::size_t>(RecordOffset(3, 2));
    for (const std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{183},
                                 std::size_t{184}, kRecordSize - 1}) {
        SCOPED_TRACE(at);
        std::vector<unsigned char> changed = whole;
        changed[node2 + at] ^= 0x01;
        WriteBytes(path_, changed);
        std::vector<int> replaced = testshell::Replaced();
        Poll(3);
        replaced.push_back(1);
        EXPECT_EQ(testshell::Replaced(), replaced);
        WriteBytes(path_, whole);
        Poll(3);  // node 2 back as it was, shown again
        replaced.push_back(1);
        EXPECT_EQ(testshell::Replaced(), replaced);
    }
    Poll(3);
    EXPECT_TRUE(LastPollChangedNothing());
}

}  // namespace

namespace {

std::vector<NodeRecord> Nodes(unsigned count, const std::string& name) {
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= count; ++k) {
        records.push_back(MakeRecord('D', name + " " + std::to_string(k), "OSLO", "", ""));
    }
    return records;
}

// A file renamed over ours is noticed once a pass, and on a long list at
// least about once a second of ticks as well (65 535 nodes at 100 ms would be
// hours), with no look at the path on the ticks between.
TEST_F(PollerTest, ReplacedFileIsFollowedWithinASecondOfTicksMidPass) {
    struct Case {
        LONG interval;
        unsigned ticks;  // polls after a look until the next
    };
    const Case cases[] = {{100, 10}, {250, 4}, {333, 4}, {1000, 1}, {60000, 1}, {-5, 10}};
    constexpr unsigned kNodes = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE("interval " + std::to_string(c.interval));
        testshell::Reset();
        OpenAndFill(UsernetImage(150, kNodes, Nodes(kNodes, "OLD")));
        g_app.settings.interval = c.interval;
        Poll(1);  // node 1, at the pass's start: a look at the path

        const std::string fresh = dir_.File("fresh.dat");
        WriteBytes(fresh, UsernetImage(150, kNodes, Nodes(kNodes, "NEW")));
        std::filesystem::rename(fresh, path_);
        Poll(static_cast<int>(c.ticks) - 1);
        const unsigned last = c.ticks;  // the node the last poll refreshed
        if (c.ticks > 1) {
            EXPECT_EQ(testshell::Lines()[last - 1], "Node " + std::to_string(last) +
                                                        ": In DOOR, OLD " + std::to_string(last) +
                                                        ", OSLO, No Operation Logged, No Message");
        }
        Poll(1);
        EXPECT_EQ(testshell::Lines()[last], "Node " + std::to_string(last + 1) + ": In DOOR, NEW " +
                                                std::to_string(last + 1) +
                                                ", OSLO, No Operation Logged, No Message");
        EXPECT_EQ(g_app.pollCursor, last + 2);
        CloseUsernetForApp();
    }
}

}  // namespace
