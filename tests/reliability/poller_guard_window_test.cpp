// A node that takes its lock, writes half its record, and finishes and lets
// go in the moment between a reader's two reads and its check for the lock.
// The writer and the reader share one CPU, and the writer gives the CPU away
// in the middle of its write and again after it lets go, so the reader is
// interrupted at random points of its guard and the writer finishes there.
// Beside every poll, the same record goes through the guards that check for a
// node's lock instead of holding a shared lock: after the reads (the guard
// the poller had), and before and after them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "monitor/poller.h"
#include "platform/dos/doscalls.h"
#include "sim_stamp.h"
#include "support/child_process.h"
#include "support/half_writer.h"
#include "support/line_stamp.h"
#include "support/poller_on_sim_file.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

constexpr unsigned kNodes = 1;
constexpr auto kRun = std::chrono::seconds(10);

enum class Check { AfterReads, BeforeAndAfter };

// The record as a lock-checking guard would take it; false when it refuses.
bool CheckingGuard(Check check, RecordImage& image) {
    const std::uint64_t offset = RecordOffset(kNodes, 1);
    RecordImage again{};
    ULONG got = 0, gotAgain = 0;
    if (check == Check::BeforeAndAfter &&
        DosRangeWriteLocked(g_app.usernetFile, offset, kRecordSize))
        return false;
    DosReadAt(g_app.usernetFile, offset, image.data(), kRecordSize, &got);
    DosReadAt(g_app.usernetFile, offset, again.data(), kRecordSize, &gotAgain);
    return got == kRecordSize && gotAgain == kRecordSize && image == again &&
           !DosRangeWriteLocked(g_app.usernetFile, offset, kRecordSize);
}

TEST(PollerGuardWindowTest, NodeFinishingBetweenTheReadsAndTheCheckIsNeverShown) {
    TempDir dir;
    const std::string path = dir.File("usernet.dat");
    ASSERT_NO_FATAL_FAILURE(OpenSimFileForPoller(path, kNodes));
    // One CPU for the test and its writer.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<int>(::sched_getcpu()), &one);
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) RunHalfWriter(path, kNodes);

    unsigned polls = 0, shown = 0, torn = 0, controlPasses[2] = {0, 0}, controlTorn[2] = {0, 0};
    std::string example;
    const auto end = std::chrono::steady_clock::now() + kRun;
    while (std::chrono::steady_clock::now() < end) {
        testshell::Replaced().clear();
        ASSERT_EQ(PollNextNode(), 0);
        ++polls;
        if (!testshell::Replaced().empty()) {
            ++shown;
            if (CheckLineStamp(testshell::Lines()[0]) == StampCheck::Bad) {
                ++torn;
                example = testshell::Lines()[0];
            }
        }
        for (Check check : {Check::AfterReads, Check::BeforeAndAfter}) {
            RecordImage image{};
            if (!CheckingGuard(check, image)) continue;
            ++controlPasses[static_cast<int>(check)];
            if (CheckStamp(1, DecodeNodeRecord(image)) == StampCheck::Bad)
                ++controlTorn[static_cast<int>(check)];
        }
    }
    ::kill(writer, SIGTERM);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::sched_setaffinity(0, sizeof all, &all);
    CloseUsernetForApp();

    std::cout << polls << " polls, " << shown << " lines shown, " << torn
              << " torn; check after the reads: " << controlPasses[0] << " taken, "
              << controlTorn[0] << " torn; check before and after: " << controlPasses[1]
              << " taken, " << controlTorn[1] << " torn\n";
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    EXPECT_EQ(torn, 0u) << example;
    EXPECT_GT(shown, 100u);
    // The control: the window is there to be closed.
    EXPECT_GT(controlTorn[0], 0u);
}

}  // namespace

namespace {

// A node that takes its lock with a non-blocking attempt and tries again until
// it has it, against the poller at full speed on its record: the poller's
// shared lock holds it off only for the moment of a read, so every update
// lands, and no line shows a record half-written. (How often the node is
// refused depends on the scheduler, so bench/lock_refusal_meter measures it.)
TEST(PollerGuardWindowTest, NodeThatRetriesItsLockLandsEveryUpdate) {
    constexpr std::uint32_t kUpdates = 3000;
    TempDir dir;
    const std::string path = dir.File("usernet.dat");
    ASSERT_NO_FATAL_FAILURE(OpenSimFileForPoller(path, kNodes));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        const off_t offset = static_cast<off_t>(RecordOffset(kNodes, 1));
        unsigned written = 0;
        for (std::uint32_t sequence = 1; sequence <= kUpdates; ++sequence) {
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            range.l_start = offset;
            range.l_len = kRecordSize;
            while (::fcntl(fd, F_SETLK, &range) != 0) ::sched_yield();
            NodeRecord record{};
            record.status = 'D';
            StoreFieldText(record.name, sizeof record.name, "CALLER " + std::to_string(sequence));
            StoreFieldText(record.message, sizeof record.message,
                           StampMessage(1, record, sequence));
            const RecordImage image = EncodeNodeRecord(record);
            if (::pwrite(fd, image.data(), kRecordSize, offset) ==
                static_cast<ssize_t>(kRecordSize))
                ++written;
            range.l_type = F_UNLCK;
            ::fcntl(fd, F_SETLK, &range);
            ::usleep(50);  // a busy node: thousands of updates a second
        }
        [[maybe_unused]] const ssize_t n = ::write(report[1], &written, sizeof written);
        ::_exit(0);
    }
    ::close(report[1]);
    unsigned polls = 0, torn = 0;
    int status = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        ASSERT_EQ(PollNextNode(), 0);
        ++polls;
        if (CheckLineStamp(testshell::Lines()[0]) == StampCheck::Bad) ++torn;
    }
    unsigned written = 0;
    ASSERT_EQ(::read(report[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
    ::close(report[0]);
    // The node is done: one more poll shows its last update.
    ASSERT_EQ(PollNextNode(), 0);
    const std::optional<ShownLine> last = ParseShownLine(testshell::Lines()[0]);
    CloseUsernetForApp();
    std::cout << polls << " polls while the node wrote " << written << " updates\n";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(written, kUpdates);
    ASSERT_TRUE(last.has_value()) << testshell::Lines()[0];
    EXPECT_EQ(last->name, "CALLER " + std::to_string(kUpdates));
    EXPECT_EQ(CheckLineStamp(testshell::Lines()[0]), StampCheck::Good);
}

}  // namespace
