#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/doscalls.h"

namespace {

constexpr int kCannotStart = 100;
constexpr int kRefused = 101;

// Runs DosSetPriority in a child starting at the given nice value, so the test
// process keeps its own priority. Gives the child's nice value afterwards, or
// kRefused when the call failed and left nice unchanged.
int NiceAfter(int startNice, LONG delta) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setpriority(PRIO_PROCESS, 0, startNice) != 0) ::_exit(kCannotStart);
        APIRET rc = DosSetPriority(PRTYS_PROCESS, PRTYC_NOCHANGE, delta, 0);
        errno = 0;
        int nice = ::getpriority(PRIO_PROCESS, 0);
        if (rc != NO_ERROR) ::_exit(nice == startNice ? kRefused : kCannotStart);
        ::_exit(nice + 20);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : kCannotStart;
    return code >= kCannotStart ? code : code - 20;
}

TEST(DosSetPriority, DeltaMovesNiceWithTheSignTurnedRound) {
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    if (own > 0 && ::geteuid() != 0) GTEST_SKIP() << "cannot start children at nice 0";
    const bool mayRaise = ::geteuid() == 0;
    struct Case {
        int start;
        LONG delta;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, -31, 19},
        {10, -31, 19},  // clamped at the low end
        {0, 32, kRefused},
        {0, -32, kRefused},
        {0, 31, mayRaise ? -20 : kRefused},
        {0, 5, mayRaise ? -3 : kRefused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NiceAfter(c.start, c.delta), c.expected) << c.start << " " << c.delta;
    }
    // A lower priority than before: nice goes up.
    const int lowered = NiceAfter(0, -5);
    EXPECT_GT(lowered, 0);
    EXPECT_LT(lowered, 19);
}

TEST(DosSetPriority, UnknownScopeAndClassAreRefused) {
    EXPECT_EQ(DosSetPriority(2, PRTYC_NOCHANGE, 0, 0), ERROR_INVALID_SCOPE);
    EXPECT_EQ(DosSetPriority(PRTYS_PROCESS, 4, 0, 0), ERROR_INVALID_PCLASS);
}

TEST(DosBeep, RingsTheBellOnStandardError) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DosBeep(60, 100), NO_ERROR);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\a");
}

}  // namespace
