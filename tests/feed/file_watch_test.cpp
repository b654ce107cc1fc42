// The follower's watch on a real file in a real folder: writes, a file renamed
// over it, removed and made again, and other files of the folder; and the
// look at the interval that stands in for a pass while the file stays.
#include "feed/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feed/follow.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

TEST(NetworkFilesystemTest, TellsSharesFromLocalFilesystems) {
    const struct {
        long type;
        bool network;
    } cases[] = {
        {0x6969, true},                          // NFS
        {0xFF534D42, true},                      // CIFS
        {0xFE534D42, true},                      // SMB2
        {0x65735546, true},                      // FUSE
        {0xEF53, false},                         // ext2/3/4
        {0x01021994, false},                     // tmpfs
        {0x58465342, false},                     // XFS
        {static_cast<long>(0x9123683E), false},  // Btrfs
    };
    for (const auto& c : cases) EXPECT_EQ(NetworkFilesystem(c.type), c.network) << c.type;
}

class FileWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(path_, UsernetImage(150, 2,
                                       {MakeRecord('A', "ANN", "OSLO", "", ""),
                                        MakeRecord('D', "BOB", "RIGA", "", "")}));
        watch_.Start(path_);
        ASSERT_TRUE(watch_.Trusted()) << "the test folder should be on a local filesystem";
        ASSERT_GE(watch_.fd(), 0);
    }

    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
    FileWatch watch_;
};

TEST_F(FileWatchTest, WritesAndReplacementsAreEventsOtherFilesAreNot) {
    EXPECT_FALSE(watch_.Drain());  // nothing yet

    std::vector<unsigned char> bytes = ReadBytes(path_);
    bytes.back() ^= 1;
    WriteBytes(path_, bytes);
    EXPECT_TRUE(watch_.Drain());
    EXPECT_FALSE(watch_.Drain());  // taken

    WriteBytes(dir_.File("other.txt"), {1, 2, 3});
    EXPECT_FALSE(watch_.Drain());

    // A new file renamed over the path: an event, and the new file watched.
    WriteBytes(dir_.File("new.dat"), bytes);
    std::filesystem::rename(dir_.File("new.dat"), path_);
    EXPECT_TRUE(watch_.Drain());
    EXPECT_TRUE(watch_.Trusted());
    bytes.back() ^= 1;
    WriteBytes(path_, bytes);
    EXPECT_TRUE(watch_.Drain());

    // Removed: not to be trusted until a file is there again.
    std::filesystem::remove(path_);
    EXPECT_TRUE(watch_.Drain());
    EXPECT_FALSE(watch_.Trusted());
    WriteBytes(path_, bytes);
    EXPECT_TRUE(watch_.Drain());
    EXPECT_TRUE(watch_.Trusted());
    bytes.back() ^= 1;
    WriteBytes(path_, bytes);
    EXPECT_TRUE(watch_.Drain());
}

TEST_F(FileWatchTest, TheLookAtTheIntervalSeesTheFileAsTheLastPassLeftIt) {
    FollowState state;
    FollowStart(state, path_);
    EXPECT_FALSE(FollowLooksUnchanged(state));  // no pass yet
    ASSERT_EQ(FollowOnce(state).changed.size(), 2u);
    EXPECT_TRUE(FollowLooksUnchanged(state));

    // Another modification time, the bytes as they were.
    const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    EXPECT_FALSE(FollowLooksUnchanged(state));
    EXPECT_TRUE(FollowOnce(state).changed.empty());
    EXPECT_TRUE(FollowLooksUnchanged(state));

    // A file renamed over the path, however like the old one.
    std::filesystem::copy_file(path_, dir_.File("copy.dat"));
    std::filesystem::rename(dir_.File("copy.dat"), path_);
    EXPECT_FALSE(FollowLooksUnchanged(state));
    EXPECT_TRUE(FollowOnce(state).reopened);
    EXPECT_TRUE(FollowLooksUnchanged(state));

    // A pass that found a problem is never stood in for.
    std::vector<unsigned char> bytes = ReadBytes(path_);
    bytes.resize(bytes.size() - 10);
    WriteBytes(path_, bytes);
    EXPECT_EQ(FollowOnce(state).problem, FollowProblem::RecordsMissing);
    EXPECT_FALSE(FollowLooksUnchanged(state));
    FollowStop(state);
}

}  // namespace
