// A large answer built once and shared: once per change and second, never a
// build per client, and a polled answer that holds off while slow readers
// finish the one before, but not for ever and never for a stream's snapshot.
#include "web/shared_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Counted {
    int builds = 0;
    std::shared_ptr<const std::string> Get(SharedText& text, std::uint64_t version,
                                           std::int64_t second) {
        return text.Get(version, second, [&] { return "text " + std::to_string(++builds); });
    }
};

TEST(SharedTextTest, BuiltOncePerChangeAndSecondAndShared) {
    SharedText text(false);
    Counted c;
    const auto first = c.Get(text, 1, 100);
    const auto again = c.Get(text, 1, 100);
    EXPECT_EQ(first.get(), again.get());  // the same buffer, not a copy
    EXPECT_EQ(c.builds, 1);
    EXPECT_EQ(*c.Get(text, 1, 101), "text 2");  // a new second: the ages moved
    EXPECT_EQ(*c.Get(text, 2, 101), "text 3");  // a change
    EXPECT_EQ(*first, "text 1");                // a reader keeps what it was given
}

TEST(SharedTextTest, PolledTextWaitsForSlowReadersOnlySoLong) {
    SharedText text(true);
    Counted c;
    auto slow = c.Get(text, 1, 100);  // a reader that takes its time
    auto current = c.Get(text, 2, 101);
    EXPECT_EQ(*current, "text 2");
    // Text 1 is still read: text 2 stays, whatever changed, for a while.
    EXPECT_EQ(c.Get(text, 3, 102).get(), current.get());
    EXPECT_EQ(c.Get(text, 3, 101 + SharedText::kMostLagSeconds - 1).get(), current.get());
    EXPECT_EQ(*c.Get(text, 3, 101 + SharedText::kMostLagSeconds), "text 3");
    // Once no reader has an older one, each change and second builds again.
    slow.reset();
    current.reset();
    auto latest = c.Get(text, 3, 101 + SharedText::kMostLagSeconds);
    latest.reset();
    EXPECT_EQ(*c.Get(text, 4, 200), "text 4");
}

// A text no one reads goes once its second is over, and only then: while a
// client holds it or an older one, or within its second, it stays.
TEST(SharedTextTest, TextNoOneReadsIsFreedOnceItsSecondIsOver) {
    struct Case {
        const char* what;
        bool mayLag;
        bool clientHolds;
        bool olderHeld;
        std::int64_t second;
        bool freed;
    };
    const Case cases[] = {
        {"no one holds it, its second over", true, false, false, 101, true},
        {"the same for a stream's snapshot", false, false, false, 101, true},
        {"within its second", true, false, false, 100, false},
        {"a client still sends it", true, true, false, 101, false},
        {"a client still sends an older one", true, false, true, 101, false},
    };
    for (const Case& c : cases) {
        SharedText text(c.mayLag);
        Counted counted;
        auto older = counted.Get(text, 1, 99);
        if (!c.olderHeld) older.reset();
        auto held = counted.Get(text, 2, 100);
        const std::weak_ptr<const std::string> watched = held;
        if (!c.clientHolds) held.reset();
        EXPECT_EQ(text.KeptUnread(), !c.clientHolds && !c.olderHeld) << c.what;
        EXPECT_EQ(text.ReleaseUnread(c.second), c.freed) << c.what;
        if (c.freed) {
            EXPECT_FALSE(text.KeptUnread()) << c.what;
        }
        EXPECT_EQ(watched.expired(), c.freed && !c.clientHolds) << c.what;
        EXPECT_FALSE(text.ReleaseUnread(c.second)) << c.what << ": nothing left to free";
    }
}

TEST(SharedTextTest, AFreedTextIsBuiltAgainForTheNextClient) {
    SharedText text(true);
    Counted c;
    c.Get(text, 1, 100);
    ASSERT_TRUE(text.ReleaseUnread(101));
    EXPECT_EQ(*c.Get(text, 1, 101), "text 2");  // what a client of 101 got before: a new build
}

TEST(SharedTextTest, ExactTextNeverLags) {
    SharedText text(false);
    Counted c;
    auto slow = c.Get(text, 1, 100);
    EXPECT_EQ(*c.Get(text, 2, 100), "text 2");
    EXPECT_EQ(*c.Get(text, 3, 100), "text 3");
}

}  // namespace
