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
    HFILE file_ = NULLHFILE;
};

TEST_F(DosLocksTest, ClassicLockOfAnotherProcessBlocksExactlyItsRange) {
    ChildLockHolder holder(path_, kOffset, kLength);
    ASSERT_TRUE(holder.holding());

    const FILELOCK same{kOffset, kLength};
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
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &lock, 10000, LOCK_EXCLUSIVE), NO_ERROR);
    releaser.join();
}

TEST_F(DosLocksTest, OwnLockKeepsOtherProcessesOutUntilUnlocked) {
    const FILELOCK lock{kOffset, kLength};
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
    EXPECT_TRUE(OtherProcessCanLock(path_, kOffset, kLength));
    EXPECT_EQ(DosSetFileLocks(file_, nullptr, &negative, 0, 0), ERROR_INVALID_PARAMETER);
}

}  // namespace
