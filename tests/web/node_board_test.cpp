// What the clients of /events hold between them: one snapshot shared by every
// client that joins while another still holds it, however many seconds apart
// they come, and each client's own events after it; a client joining on an
// older snapshot still ends up with every change, and is told how old it is.
#include "web/node_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/doscalls.h"

namespace {

class NodeBoardTest : public ::testing::Test {
  protected:
    void SetUp() override { SetClock(1767250800); }
    void TearDown() override { DosSetClockForTesting(std::nullopt); }

    void SetClock(std::time_t t) {
        now_ = t;
        DosSetClockForTesting(now_);
    }
    void Tick(std::time_t seconds = 1) { SetClock(now_ + seconds); }

    // A pass that took node k with name, or every node of a new state.
    void Take(NodeBoard& board, unsigned k, const std::string& name) {
        if (state_.nodes.size() < k) state_.nodes.resize(k);
        FollowNode& node = state_.nodes[k - 1];
        node.known = true;
        node.record = {};
        node.record.status = 'A';
        std::strncpy(node.record.name, name.c_str(), sizeof node.record.name - 1);
        node.observed.epochSeconds = now_;
        node.observed.rfc3339 = "2026-01-01T07:00:00+00:00";
        FollowPass pass;
        pass.changed = {k};
        board.Update(state_, pass);
    }
    void Fill(NodeBoard& board, unsigned count) {
        for (unsigned k = 1; k <= count; ++k) Take(board, k, "CALLER " + std::to_string(k));
    }

    static std::string ReadAll(EventStream& stream) {
        std::string out;
        char buffer[65536];
        for (;;) {
            std::size_t copied = 0;
            if (stream.TakeBytes(buffer, sizeof buffer, std::chrono::milliseconds(0), copied) !=
                EventStream::Take::Data)
                return out;
            out.append(buffer, copied);
        }
    }

    static std::size_t Held(const std::vector<std::shared_ptr<EventStream>>& streams) {
        std::vector<const std::string*> seen;
        std::size_t bytes = 0;
        for (const auto& stream : streams) stream->CountHeld(seen, bytes);
        return bytes;
    }

    FollowState state_;
    std::time_t now_ = 0;
};

TEST_F(NodeBoardTest, ClientsThatNeverReadShareOneSnapshotAcrossSeconds) {
    NodeBoard board;
    Fill(board, 2000);
    std::vector<std::shared_ptr<EventStream>> streams;
    streams.push_back(board.Join());
    const std::size_t snapshot = Held(streams);
    ASSERT_GT(snapshot, 100'000u);
    // One a second for 100 seconds, none reading: the snapshot of the first
    // is everyone's, and each holds only a few bytes of its own.
    for (int i = 1; i < 100; ++i) {
        Tick();
        streams.push_back(board.Join());
    }
    const std::size_t beyond = Held(streams) - snapshot;
    EXPECT_LE(beyond, streams.size() * 64) << Held(streams) << " held by " << streams.size();
}

TEST_F(NodeBoardTest, AClientOnAnOlderSnapshotGetsTheChangesSinceAndItsAge) {
    NodeBoard board;
    Fill(board, 3);
    auto unread = board.Join();  // holds the snapshot
    Tick(5);
    Take(board, 2, "NEW CALLER");
    auto late = board.Join();
    const std::string text = ReadAll(*late);
    const auto age = text.find("event: snapshot_age\ndata: {\"seconds\":5}\n\n");
    const auto snapshot = text.find("event: snapshot\n");
    const auto change = text.find("NEW CALLER");
    ASSERT_NE(age, std::string::npos) << text;
    ASSERT_NE(snapshot, std::string::npos) << text;
    ASSERT_NE(change, std::string::npos) << text;
    EXPECT_LT(age, snapshot);
    EXPECT_LT(snapshot, change);
    EXPECT_EQ(text.find("NEW CALLER", snapshot), change);  // not in the older snapshot
    EXPECT_EQ(text.rfind("CALLER 2"), text.find("CALLER 2"));
    // Once nobody holds it, a client gets one as of now, with the change in it.
    ReadAll(*unread);
    Tick();
    auto fresh = board.Join();
    const std::string now = ReadAll(*fresh);
    EXPECT_EQ(now.find("snapshot_age"), std::string::npos) << now;
    EXPECT_NE(now.find("NEW CALLER"), std::string::npos) << now;
    EXPECT_EQ(now.find("CALLER 2\""), std::string::npos) << now;
}

TEST_F(NodeBoardTest, ASnapshotTooFarBehindIsBuiltAnew) {
    NodeBoard board(4096);  // a client may fall 4 KiB behind: the backlog 2 KiB
    Fill(board, 3);
    auto unread = board.Join();
    for (int i = 0; i < 20; ++i) Take(board, 1, "BUSY " + std::to_string(i));
    Tick();
    auto late = board.Join();
    const std::string text = ReadAll(*late);
    EXPECT_EQ(text.find("snapshot_age"), std::string::npos) << text;
    EXPECT_NE(text.find("BUSY 19"), std::string::npos) << text;
    EXPECT_EQ(text.find("BUSY 18"), std::string::npos) << text;
}

// What no client holds any more is freed once its second is over, and a later
// client is served as before: the whole list, the whole snapshot.
TEST_F(NodeBoardTest, TextsNoClientHoldsAreFreedOnceTheirSecondIsOver) {
    NodeBoard board;
    Fill(board, 3);
    auto json = board.NodesJson();
    const std::weak_ptr<const std::string> watchedJson = json;
    auto reader = board.Join();
    auto unread = board.Join();
    ReadAll(*reader);
    EXPECT_FALSE(board.KeepsUnread()) << "a client holds each";
    EXPECT_FALSE(board.ReleaseUnread()) << "both are held";
    Tick();
    EXPECT_FALSE(board.ReleaseUnread()) << "a client still sends each";
    unread->Leave();
    unread.reset();
    EXPECT_TRUE(board.KeepsUnread());
    EXPECT_TRUE(board.ReleaseUnread()) << "the snapshot, read and left";
    EXPECT_FALSE(watchedJson.expired());
    EXPECT_FALSE(board.KeepsUnread()) << "the list is still sent";
    json.reset();
    EXPECT_TRUE(board.KeepsUnread());
    EXPECT_TRUE(board.ReleaseUnread()) << "the list, no longer sent";
    EXPECT_TRUE(watchedJson.expired());
    EXPECT_FALSE(board.KeepsUnread());
    EXPECT_FALSE(board.ReleaseUnread());
    const std::string list = *board.NodesJson();
    auto late = board.Join();
    const std::string events = ReadAll(*late);
    for (const char* name : {"CALLER 1", "CALLER 2", "CALLER 3"}) {
        EXPECT_NE(list.find(name), std::string::npos) << list;
        EXPECT_NE(events.find(name), std::string::npos) << events;
    }
    EXPECT_EQ(events.find("snapshot_age"), std::string::npos) << events;
}

}  // namespace
