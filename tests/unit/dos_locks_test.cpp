/*
 * Tests the byte-range locks of the DOS layer against real locks of a second process, since a
 * process's own locks would not stand in its way. ChildLockHolder takes a lock from outside, and
 * OtherProcessCanLock asks from outside whether a range is free. The waiting tests put in a clock,
 * a stop check or a wait notice that belong to the whole process, so each test must take them out
 * again before it ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/doscalls.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/temp_dir.h"

namespace {

// The range covers bytes 100 to 288 of the 1000-byte file, which leaves room for ranges that touch
// it on both sides.
constexpr LONG kOffset = 100;
constexpr LONG kLength = 189;

class DosLocksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("usernet.dat");
        WriteBytes(path_, std::vector<unsigned char>(1000, 0));
        ASSERT_EQ(DosOpenUsernet(path_.c_str(), &file_), NO_ERROR);
    }
    void TearDown() override { DosClose(file_); }

    TempDir dir_;
    std::string path_;
    // Starts as the null handle because TearDown runs, and closes it, even when the open in SetUp
    // has failed.
    HFILE file_ = NULLHFILE;
};

TEST_F(DosLocksTest, ClassicLockOfAnotherProcessBlocksExactlyItsRange) {
    ChildLockHolder holder(path_, kOffset, kLength);
    ASSERT_TRUE(holder.holding());

    const FILELOCK same{kOffset, kLength};
    // Starts at 288, the last byte held, so a single shared byte is enough for a conflict. The
    // next range starts at 289 and the one before ends at 99.
    const FILELOCK overlapping{kOffset + kLength - 1, 10};
    const FILELOCK after{kOffset + kLength, kLength};
    const FILELOCK before{0, kOffset};
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &same, 200, LOCK_EXCLUSIVE), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &same, 0, LOCK_SHARED), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &overlapping, 0, LOCK_EXCLUSIVE),
              ERROR_LOCK_VIOLATION);
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &after, 0, LOCK_EXCLUSIVE), NO_ERROR);
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &before, 0, LOCK_EXCLUSIVE), NO_ERROR);

    EXPECT_TRUE(DosRangeWriteLocked(file_, kOffset, kLength));
    // One byte more than the free range in front, so it reaches byte 100. The two ranges reported
    // free below include bytes this handle has itself just locked: its own locks do not count.
    EXPECT_TRUE(DosRangeWriteLocked(file_, 0, kOffset + 1));
    EXPECT_FALSE(DosRangeWriteLocked(file_, 0, kOffset));
    EXPECT_FALSE(DosRangeWriteLocked(file_, kOffset + kLength, 500));

    holder.Release();
    EXPECT_FALSE(DosRangeWriteLocked(file_, kOffset, kLength));
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &same, 0, LOCK_EXCLUSIVE), NO_ERROR);
}

TEST_F(DosLocksTest, WaitEndsWhenTheHolderLetsGo) {
    ChildLockHolder holder(path_, kOffset, kLength);
    ASSERT_TRUE(holder.holding());
    std::thread releaser([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.Release();
    });
    const FILELOCK lock{kOffset, kLength};
    // The 10 seconds are far more than the 100 ms needed. This check must not end the test early:
    // destroying a thread that has not been joined terminates the program.
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &lock, 10000, LOCK_EXCLUSIVE), NO_ERROR);
    releaser.join();
}

int g_stopLooks = 0;
// Once it has answered true it goes on doing so, and the second lock of the test below depends on
// that: the stop is still asked for when the free range is taken.
bool StopOnTheThirdLook() {
    return ++g_stopLooks >= 3;
}

// The program asked to end during the wait (a signal): the wait gives up at
// once instead of at its deadline. A lock that is free is still taken.
TEST_F(DosLocksTest, WaitEndsAtOnceWhenTheProgramIsToEnd) {
    ChildLockHolder holder(path_, kOffset, kLength);
    ASSERT_TRUE(holder.holding());
    DosSetClockForTesting(1'700'000'000);
    g_stopLooks = 0;
    DosSetStopCheck(StopOnTheThirdLook);
    const FILELOCK same{kOffset, kLength};
    const FILELOCK after{kOffset + kLength, kLength};
    const std::int64_t start = DosQueryWaitClock();
    const APIRET rc = DosSetFileLocks(file_, nullptr, &same, 10000, LOCK_EXCLUSIVE);
    const std::int64_t waited = DosQueryWaitClock() - start;
    const APIRET free = DosSetFileLocks(file_, nullptr, &after, 10000, LOCK_EXCLUSIVE);
    // Taken out before the results are checked, so that a failed check cannot leave the stop or
    // the fixed clock to the tests that follow.
    DosSetStopCheck(nullptr);
    DosSetClockForTesting(std::nullopt);
    EXPECT_EQ(rc, ERROR_INTERRUPT);
    EXPECT_EQ(waited, 40);  // two pauses on the test's clock, then the stop
    EXPECT_EQ(free, NO_ERROR);
}

std::vector<WAITNOTE> g_notes;

// A wait that pauses tells the program's notice each pause, with the time
// waited and left, and once at its end; one that needs no pause tells nothing.
TEST_F(DosLocksTest, WaitTellsTheNoticeEachPauseAndItsEnd) {
    ChildLockHolder holder(path_, kOffset, kLength);
    ASSERT_TRUE(holder.holding());
    DosSetClockForTesting(1'700'000'000);
    g_notes.clear();
    DosSetWaitNotice([](const WAITNOTE& note) { g_notes.push_back(note); });
    const FILELOCK same{kOffset, kLength};
    const FILELOCK after{kOffset + kLength, kLength};
    const APIRET rc = DosSetFileLocks(file_, nullptr, &same, 100, LOCK_EXCLUSIVE);
    // Copied before the list is cleared, so the notes of the blocked wait and those of the free
    // lock are judged apart.
    const std::vector<WAITNOTE> held = g_notes;
    g_notes.clear();
    const APIRET free = DosSetFileLocks(file_, nullptr, &after, 100, LOCK_EXCLUSIVE);
    DosSetWaitNotice(nullptr);
    DosSetClockForTesting(std::nullopt);
    EXPECT_EQ(rc, ERROR_LOCK_VIOLATION);
    EXPECT_EQ(free, NO_ERROR);
    EXPECT_TRUE(g_notes.empty());
    ASSERT_EQ(held.size(), 6u);  // five pauses of 20 ms, then the end
    // With a limit of 100 ms the notes read 20 waited and 80 left, then 40 and 60, down to 100 and
    // 0.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(held[i].file, file_);
        EXPECT_EQ(held[i].offset, static_cast<std::uint64_t>(kOffset));
        EXPECT_EQ(held[i].msWaited, static_cast<std::int64_t>(20 * (i + 1)));
        EXPECT_EQ(held[i].msLeft, static_cast<std::int64_t>(80 - 20 * i));
        EXPECT_FALSE(held[i].changing);
        EXPECT_FALSE(held[i].over);
    }
    EXPECT_TRUE(held[5].over);
}

TEST_F(DosLocksTest, OwnLockKeepsOtherProcessesOutUntilUnlocked) {
    const FILELOCK lock{kOffset, kLength};
    // A shared lock must also keep out the other process's attempt, just as the exclusive one
    // does.
    for (ULONG flags : {LOCK_EXCLUSIVE, LOCK_SHARED}) {
        ASSERT_EQ(DosSetFileLocks(file_, nullptr, &lock, 0, flags), NO_ERROR);
        EXPECT_FALSE(OtherProcessCanLock(path_, kOffset, kLength)) << flags;
        EXPECT_TRUE(OtherProcessCanLock(path_, kOffset + kLength, kLength)) << flags;
        // Our own lock is no obstacle to reading through the same handle.
        EXPECT_FALSE(DosRangeWriteLocked(file_, kOffset, kLength)) << flags;
        ASSERT_EQ(DosSetFileLocks(file_, &lock, nullptr, 0, 0), NO_ERROR);
        EXPECT_TRUE(OtherProcessCanLock(path_, kOffset, kLength)) << flags;
    }
}

TEST_F(DosLocksTest, EmptyAndInvalidRanges) {
    const FILELOCK empty{kOffset, 0};
    const FILELOCK negative{-1, 10};
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, nullptr, 0, 0), NO_ERROR);
    EXPECT_EQ(DosSetFileLocks(file_, &empty, &empty, 0, 0), NO_ERROR);
    // In POSIX file locks a length of 0 means up to the end of the file, however far it grows.
    // This check shows that an empty range locks nothing instead.
    EXPECT_TRUE(OtherProcessCanLock(path_, kOffset, kLength));
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &negative, 0, 0), ERROR_INVALID_PARAMETER);
}

}  // namespace
