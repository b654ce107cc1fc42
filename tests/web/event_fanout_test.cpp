// The fan-out between the exporter's reads and the page's clients: every
// client gets every event in order after its snapshot, a client that stops
// taking is dropped at its limit without holding up the others, and a client
// that leaves or a shutdown ends the streams.
#include "web/event_fanout.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Everything queued for the stream until it has nothing more to give now.
std::string Drain(EventStream& stream, std::size_t chunk = 4096) {
    std::string out;
    std::vector<char> buffer(chunk);
    for (;;) {
        std::size_t copied = 0;
        const auto take = stream.TakeBytes(buffer.data(), buffer.size(), 0ms, copied);
        out.append(buffer.data(), copied);
        if (take != EventStream::Take::Data) return out;
    }
}

TEST(EventFanout, EachClientGetsItsSnapshotThenEveryEventInOrder) {
    EventFanout fanout(1 << 20);
    auto early = fanout.Join("snapshot-1;");
    fanout.Publish("a;");
    auto late = fanout.Join("snapshot-2;");
    fanout.Publish("b;");
    fanout.Publish("c;");
    EXPECT_EQ(Drain(*early), "snapshot-1;a;b;c;");
    EXPECT_EQ(Drain(*late), "snapshot-2;b;c;");
    EXPECT_EQ(fanout.ClientCount(), 2u);
}

// Events cut across buffers of any size come out whole and in order.
TEST(EventFanout, SmallBuffersReassembleTheEvents) {
    for (const std::size_t chunk : {1u, 2u, 3u, 7u, 64u}) {
        EventFanout fanout(1 << 20);
        auto stream = fanout.Join("first event\n\n");
        fanout.Publish("data: {\"node\":1}\n\n");
        fanout.Publish("data: {\"node\":2}\n\n");
        EXPECT_EQ(Drain(*stream, chunk),
                  "first event\n\ndata: {\"node\":1}\n\ndata: {\"node\":2}\n\n")
            << "chunk " << chunk;
    }
}

TEST(EventFanout, ClientThatStopsTakingIsDroppedAtItsLimitAndTheOthersGetEverything) {
    constexpr std::size_t kLimit = 1000;
    EventFanout fanout(kLimit);
    auto stuck = fanout.Join("snapshot larger than the limit is still given: " +
                             std::string(2 * kLimit, 's'));
    auto reader = fanout.Join("");
    std::string expected;
    const std::string event(100, 'e');
    for (int i = 0; i < 50; ++i) {
        fanout.Publish(event);
        expected += event;
        EXPECT_LE(stuck->QueuedBytes(), kLimit);
        EXPECT_EQ(Drain(*reader), event) << "event " << i;
    }
    EXPECT_TRUE(stuck->Dropped());
    EXPECT_EQ(stuck->QueuedBytes(), 0u);
    std::size_t copied = 0;
    char buffer[16];
    EXPECT_EQ(stuck->TakeBytes(buffer, sizeof buffer, 0ms, copied), EventStream::Take::Ended);
    EXPECT_EQ(fanout.DroppedCount(), 1u);
    EXPECT_EQ(fanout.ClientCount(), 1u);
    EXPECT_FALSE(reader->Dropped());
}

TEST(EventFanout, ClientThatLeavesIsForgotten) {
    EventFanout fanout(1 << 20);
    auto gone = fanout.Join("s;");
    auto staying = fanout.Join("s;");
    gone->Leave();
    fanout.Publish("x;");
    EXPECT_EQ(fanout.ClientCount(), 1u);
    EXPECT_EQ(fanout.DroppedCount(), 0u);
    EXPECT_EQ(gone->QueuedBytes(), 0u);
    EXPECT_EQ(Drain(*staying), "s;x;");
}

// A connection waiting for the next event wakes up when the exporter stops,
// after what was queued for it; a client joining after that gets no stream.
TEST(EventFanout, CloseAllWakesWaitingClientsAfterWhatWasQueued) {
    EventFanout fanout(1 << 20);
    auto stream = fanout.Join("s;");
    EXPECT_EQ(Drain(*stream), "s;");
    std::string got;
    EventStream::Take last = EventStream::Take::Data;
    std::thread waiter([&] {
        char buffer[64];
        for (;;) {
            std::size_t copied = 0;
            // Far longer than the test takes: only the close can end the wait.
            last = stream->TakeBytes(buffer, sizeof buffer, 600s, copied);
            got.append(buffer, copied);
            if (last == EventStream::Take::Ended) return;
        }
    });
    fanout.Publish("last;");
    fanout.CloseAll();
    waiter.join();
    EXPECT_EQ(got, "last;");
    EXPECT_EQ(last, EventStream::Take::Ended);
    auto late = fanout.Join("s;");
    EXPECT_EQ(Drain(*late), "s;");
    std::size_t copied = 0;
    char buffer[4];
    EXPECT_EQ(late->TakeBytes(buffer, sizeof buffer, 0ms, copied), EventStream::Take::Ended);
}

// Readers on their own threads, taking in odd-sized pieces while the events
// come: each gets exactly its snapshot and every event (the sanitizer build
// watches the locking).
TEST(EventFanout, ConcurrentReadersEachGetTheWholeStream) {
    EventFanout fanout(1 << 24);
    constexpr int kReaders = 8;
    constexpr int kEvents = 2000;
    std::vector<std::shared_ptr<EventStream>> streams;
    for (int r = 0; r < kReaders; ++r) streams.push_back(fanout.Join("snap" + std::to_string(r)));
    std::vector<std::string> got(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            std::vector<char> buffer(static_cast<std::size_t>(5 + r * 3));
            for (;;) {
                std::size_t copied = 0;
                const auto take = streams[static_cast<std::size_t>(r)]->TakeBytes(
                    buffer.data(), buffer.size(), 600s, copied);
                got[static_cast<std::size_t>(r)].append(buffer.data(), copied);
                if (take == EventStream::Take::Ended) return;
            }
        });
    }
    std::string all;
    for (int i = 0; i < kEvents; ++i) {
        const std::string event = "<" + std::to_string(i) + ">";
        all += event;
        fanout.Publish(event);
    }
    fanout.CloseAll();
    for (auto& reader : readers) reader.join();
    for (int r = 0; r < kReaders; ++r) {
        EXPECT_EQ(got[static_cast<std::size_t>(r)], "snap" + std::to_string(r) + all)
            << "reader " << r;
    }
}

}  // namespace
