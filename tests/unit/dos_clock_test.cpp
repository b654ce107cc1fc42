/*
 * Checks the calendar time, the wait clock and the pause, first on a clock pinned by the test and
 * then on the system's. A local moment is turned into a time_t, pinned, and read back field by
 * field through DosGetDateTime. The pinned time outlives the call that sets it, so the fixture
 * removes it after each test.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/dos/doscalls.h"

namespace {

struct LocalMoment {
    int year, month, day, hour, minute, second;
    // Counted from Sunday as 0, so Saturday 9 March 2024 is 6. FromLocal leaves it out; it serves
    // only as an expected value.
    int weekday;
};

std::time_t FromLocal(const LocalMoment& m) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    tm.tm_year = m.year - 1900;
    tm.tm_mon = m.month - 1;
    tm.tm_mday = m.day;
    tm.tm_hour = m.hour;
    tm.tm_min = m.minute;
    tm.tm_sec = m.second;
    // Lets mktime work out whether summer time applies on that date; a fixed 0 could put the
    // result an hour off.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class DosClockTest : public ::testing::Test {
  protected:
    void TearDown() override { DosSetClockForTesting(std::nullopt); }
};

TEST_F(DosClockTest, FixedClockGivesThatLocalDateAndTime) {
    const LocalMoment cases[] = {
        {2024, 3, 9, 13, 45, 7, 6},
        {1999, 12, 31, 23, 59, 59, 5},
        {2025, 1, 1, 0, 0, 0, 3},
    };
    for (const auto& m : cases) {
        DosSetClockForTesting(FromLocal(m));
        DATETIME dt{};
        ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
        EXPECT_EQ(dt.year, m.year);
        EXPECT_EQ(dt.month, m.month);
        EXPECT_EQ(dt.day, m.day);
        EXPECT_EQ(dt.hours, m.hour);
        EXPECT_EQ(dt.minutes, m.minute);
        EXPECT_EQ(dt.seconds, m.second);
        EXPECT_EQ(dt.hundredths, 0);
        EXPECT_EQ(dt.weekday, m.weekday);
    }
}

// A wait on the test's clock takes no real time: the pause moves the clock
// on, and the time of day with it.
TEST_F(DosClockTest, PauseOnTheTestsClockMovesItOnAtOnce) {
    DosSetClockForTesting(FromLocal({2024, 3, 9, 13, 45, 7, 6}));
    const std::int64_t start = DosQueryWaitClock();
    // 10,250 milliseconds after 13:45:07 is 13:45:17.25, hence 17 seconds, 25 hundredths and the
    // same minute.
    DosSleep(10'250);
    EXPECT_EQ(DosQueryWaitClock() - start, 10'250);
    DATETIME dt{};
    ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
    EXPECT_EQ(dt.seconds, 17);
    EXPECT_EQ(dt.hundredths, 25);
    EXPECT_EQ(dt.minutes, 45);
}

TEST_F(DosClockTest, RealClockIsTheSystemsLocalTime) {
    // Pinning a time first shows that nullopt really brings the system clock back.
    DosSetClockForTesting(FromLocal({2001, 1, 1, 1, 1, 1, 1}));
    DosSetClockForTesting(std::nullopt);
    // The same clock as the code under test: time() reads a coarser one that
    // can lag a second boundary by a few milliseconds.
    const auto now = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    const std::time_t before = now();
    DATETIME dt{};
    ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
    const std::time_t after = now();
    std::tm lo{};
    std::tm hi{};
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    const long got = dt.hours * 3600L + dt.minutes * 60L + dt.seconds;
    const long from = lo.tm_hour * 3600L + lo.tm_min * 60L + lo.tm_sec;
    const long to = hi.tm_hour * 3600L + hi.tm_min * 60L + hi.tm_sec;
    // Across midnight the seconds of the day start again at 0, so from is greater than to and the
    // range says nothing.
    if (from <= to) {
        EXPECT_GE(got, from);
        EXPECT_LE(got, to);
    }
    EXPECT_EQ(dt.year, lo.tm_year + 1900);
    EXPECT_LT(dt.hundredths, 100);
}

TEST_F(DosClockTest, NullRecordIsRefused) {
    EXPECT_EQ(DosGetDateTime(nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
