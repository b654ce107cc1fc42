// Basic authentication under a flood of guesses: an address that sent a wrong
// password waits before its next check, longer after each further one, while
// other addresses and the right user go on; only so many checks run at once;
// a name and password that passed are not checked again for a while.
#include "web/basic_auth_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::chrono::milliseconds;
using Verdict = BasicAuthGuard::Verdict;

// The bcrypt test suite's hash of U*U.
const BasicAuthUsers kUsers{
    {"prom", "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"}};
const std::string kRight = "Basic cHJvbTpVKlU=";      // prom:U*U
const std::string kWrong = "Basic cHJvbTpndWVzcw==";  // prom:guess

class BasicAuthGuardTest : public ::testing::Test {
  protected:
    BasicAuthGuard Guard(BasicAuthLimits limits = {}) {
        return BasicAuthGuard(kUsers, limits, [this] { return now_; });
    }
    void Advance(milliseconds by) { now_ += by; }

    BasicAuthGuard::Clock::time_point now_{std::chrono::hours(1)};
};

TEST_F(BasicAuthGuardTest, AGuessingAddressWaitsLongerEachTimeWhileOthersGoOn) {
    BasicAuthGuard guard = Guard();
    milliseconds last{0};
    for (int failure = 1; failure <= 10; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_EQ(guard.Check("127.0.2.7", kWrong).verdict, Verdict::Refused);
        const std::uint64_t checks = guard.ChecksRun();
        // Until its wait is over, no password of that address is checked.
        const BasicAuthGuard::Outcome waiting = guard.Check("127.0.2.7", kWrong);
        EXPECT_EQ(waiting.verdict, Verdict::Waiting);
        EXPECT_EQ(guard.Check("127.0.2.7", "Basic " + std::string(40, 'A')).verdict,
                  Verdict::Waiting);
        EXPECT_EQ(guard.ChecksRun(), checks);
        EXPECT_GE(waiting.wait, last);  // it grows, to a bound
        EXPECT_LE(waiting.wait, BasicAuthLimits{}.longestWait);
        if (failure <= 5) {
            EXPECT_GT(waiting.wait, last);
        }
        last = waiting.wait;
        // Another address is checked all the while, and the right user passes.
        EXPECT_EQ(guard.Check("127.0.2.8", kRight).verdict, Verdict::Allowed);
        Advance(waiting.wait);
    }
    EXPECT_EQ(last, BasicAuthLimits{}.longestWait);
    // The right password from the guessing address, once its wait is over,
    // passes and clears what was held against it.
    EXPECT_EQ(guard.Check("127.0.2.7", kRight).verdict, Verdict::Allowed);
    Advance(BasicAuthLimits{}.remembered + milliseconds(1));
    EXPECT_EQ(guard.Check("127.0.2.7", kWrong).verdict, Verdict::Refused);
    EXPECT_EQ(guard.Check("127.0.2.7", kWrong).wait, BasicAuthLimits{}.firstWait);
}

TEST_F(BasicAuthGuardTest, ARightPasswordIsRememberedForAWhile) {
    BasicAuthGuard guard = Guard();
    ASSERT_EQ(guard.Check("127.0.2.1", kRight).verdict, Verdict::Allowed);
    ASSERT_EQ(guard.ChecksRun(), 1u);
    for (int scrape = 0; scrape < 5; ++scrape) {
        Advance(milliseconds(10'000));
        EXPECT_EQ(guard.Check("127.0.2.1", kRight).verdict, Verdict::Allowed);
    }
    EXPECT_EQ(guard.ChecksRun(), 1u);  // from any address, without bcrypt
    EXPECT_EQ(guard.Check("198.51.100.1", kRight).verdict, Verdict::Allowed);
    EXPECT_EQ(guard.ChecksRun(), 1u);
    // Only the very header remembered: not a wrong one, nor one a little off.
    EXPECT_EQ(guard.Check("127.0.2.2", kWrong).verdict, Verdict::Refused);
    EXPECT_EQ(guard.Check("127.0.2.3", "Basic cHJvbTpVKlUq").verdict, Verdict::Refused);
    EXPECT_EQ(guard.ChecksRun(), 3u);
    Advance(milliseconds(11'000));  // a minute after it passed
    EXPECT_EQ(guard.Check("127.0.2.1", kRight).verdict, Verdict::Allowed);
    EXPECT_EQ(guard.ChecksRun(), 4u);
}

TEST_F(BasicAuthGuardTest, OnlySoManyChecksRunAtOnceAndOneAnAddress) {
    BasicAuthLimits limits;
    limits.checksAtOnce = 2;
    BasicAuthGuard guard = Guard(limits);
    BasicAuthGuard::Ticket first, second, third;
    EXPECT_EQ(guard.Begin("127.0.2.1", kWrong, first).verdict, Verdict::Refused);
    ASSERT_TRUE(first.open);
    // The same address again while its check runs: it waits.
    EXPECT_EQ(guard.Begin("127.0.2.1", kWrong, third).verdict, Verdict::Waiting);
    EXPECT_FALSE(third.open);
    EXPECT_EQ(guard.Begin("127.0.2.2", kWrong, second).verdict, Verdict::Refused);
    ASSERT_TRUE(second.open);
    // Both slots taken: a third address is told to come back, not queued.
    const BasicAuthGuard::Outcome busy = guard.Begin("127.0.2.3", kRight, third);
    EXPECT_EQ(busy.verdict, Verdict::Busy);
    EXPECT_FALSE(third.open);
    EXPECT_GT(busy.wait, milliseconds(0));
    EXPECT_EQ(guard.Finish(first, false).verdict, Verdict::Refused);
    EXPECT_EQ(guard.Check("127.0.2.3", kRight).verdict, Verdict::Allowed);
    EXPECT_EQ(guard.Finish(second, false).verdict, Verdict::Refused);
}

TEST_F(BasicAuthGuardTest, WhatIsKeptOfGuessingAddressesIsBounded) {
    BasicAuthLimits limits;
    limits.addressesKept = 8;
    BasicAuthGuard guard = Guard(limits);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(guard.Check("127.0.3." + std::to_string(i), kWrong).verdict, Verdict::Refused);
    }
    // The most recent are still held to their wait.
    EXPECT_EQ(guard.Check("127.0.3.99", kWrong).verdict, Verdict::Waiting);
    EXPECT_EQ(guard.ChecksRun(), 100u);
}

}  // namespace
