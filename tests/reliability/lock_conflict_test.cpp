// The monitor's record lock against other processes: locks of the other kind
// than the nodes take, a lock that must outlive other descriptors of the file,
// a holder that dies in the middle of the monitor's wait, and a write that the
// system refuses outright.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "monitor/record_update.h"
#include "platform/dos/doscalls.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

constexpr unsigned kNodes = 9;
constexpr unsigned kNode = 3;

class LockConflictTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testshell::Reset();
        std::vector<NodeRecord> records;
        for (unsigned k = 1; k <= kNodes; ++k) {
            records.push_back(MakeRecord('D', "NODE " + std::to_string(k), "", "", "old"));
        }
        WriteBytes(path_, UsernetImage(150, kNodes, records));
        OpenUsernetForApp(path_);
        g_app.nodeCount = kNodes;
    }
    void TearDown() override {
        CloseUsernetForApp();
        testshell::Reset();
    }

    const std::uint64_t offset_ = RecordOffset(kNodes, kNode);
    const FILELOCK record_{static_cast<LONG>(RecordOffset(kNodes, kNode)),
                           static_cast<LONG>(kRecordSize)};
    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
};

TEST_F(LockConflictTest, OpenFileDescriptionLocksOfAnotherProcessConflictBothWays) {
    const LockKind ofd = LockKind::OpenFileDescription;
    {
        ChildLockHolder other(path_, offset_, kRecordSize, ofd);
        ASSERT_TRUE(other.holding());
        EXPECT_EQ(DosSetFileLocks(g_app.usernetFile, nullptr, &record_, 100, LOCK_EXCLUSIVE),
                  ERROR_LOCK_VIOLATION);
        EXPECT_TRUE(DosRangeWriteLocked(g_app.usernetFile, offset_, kRecordSize));
    }
    ASSERT_EQ(DosSetFileLocks(g_app.usernetFile, nullptr, &record_, 0, LOCK_EXCLUSIVE), NO_ERROR);
    EXPECT_FALSE(OtherProcessCanLock(path_, offset_, kRecordSize, ofd));
    EXPECT_TRUE(OtherProcessCanLock(path_, offset_ + kRecordSize, kRecordSize, ofd));
    ASSERT_EQ(DosSetFileLocks(g_app.usernetFile, &record_, nullptr, 0, 0), NO_ERROR);
    EXPECT_TRUE(OtherProcessCanLock(path_, offset_, kRecordSize, ofd));
}

// A classic lock would go the moment any descriptor of the file in this
// process is closed; the monitor's must stay until it unlocks.
TEST_F(LockConflictTest, LockOutlivesClosingOtherDescriptorsOfTheFile) {
    ASSERT_EQ(DosSetFileLocks(g_app.usernetFile, nullptr, &record_, 0, LOCK_EXCLUSIVE), NO_ERROR);
    HFILE second = NULLHFILE;
    ASSERT_EQ(DosOpenUsernet(path_.c_str(), &second), NO_ERROR);
    ASSERT_EQ(DosClose(second), NO_ERROR);
    ::close(::open(path_.c_str(), O_RDONLY));
    for (LockKind kind : {LockKind::Classic, LockKind::OpenFileDescription}) {
        EXPECT_FALSE(OtherProcessCanLock(path_, offset_, kRecordSize, kind)) << LockKindName(kind);
    }
    ASSERT_EQ(DosSetFileLocks(g_app.usernetFile, &record_, nullptr, 0, 0), NO_ERROR);
}

// The kernel drops a dead process's locks; the wait sees it on its next try,
// long before its ten seconds are up (after them the commit would fail).
TEST_F(LockConflictTest, HolderKilledDuringTheWaitLetsTheCommitThrough) {
    for (LockKind kind : {LockKind::Classic, LockKind::OpenFileDescription}) {
        SCOPED_TRACE(LockKindName(kind));
        testshell::Reset();
        ReadNodeForEdit(kNode);
        ChildLockHolder node(path_, offset_, kRecordSize, kind);
        ASSERT_TRUE(node.holding());
        std::thread killer([&node] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            node.Kill();
        });
        const bool committed =
            CommitNodeEdit(kNode, {true, 'X', false, "sysop", "", "", LockKindName(kind)});
        killer.join();
        EXPECT_TRUE(committed);
        EXPECT_EQ(testshell::Shown(), Strings{});
        const Bytes after = ReadBytes(path_);
        EXPECT_EQ(after[offset_], 'X');
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[offset_ + kMessageOffset])),
                  LockKindName(kind));
        EXPECT_TRUE(OtherProcessCanLock(path_, offset_, kRecordSize, LockKind::Classic));
    }
}

// The file may not grow past the record's first byte, so the system refuses the
// write outright (EFBIG, not a short count). Run in a child, whose limit and
// signal disposition cannot touch the test process; it reports by exit status.
TEST_F(LockConflictTest, WriteRefusedByTheFileSizeLimitIsReportedAfterTheLockIsReleased) {
    enum : int { kOk = 0, kNotCommitted = 1, kWrongText = 2, kStillLocked = 4 };
    const Bytes before = ReadBytes(path_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReadNodeForEdit(kNode);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{offset_, offset_};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(99);
        bool unlockedWhenShown = false;
        testshell::SetShowErrorHook([&](const char*) {
            unlockedWhenShown = OtherProcessCanLock(path_, offset_, kRecordSize, LockKind::Classic);
        });
        int result = kOk;
        if (!CommitNodeEdit(kNode, {true, 'H', false, "", "", "", ""})) result |= kNotCommitted;
        if (testshell::Shown() != Strings{"Error updating file!\rERROR Line 1151"}) {
            result |= kWrongText;
        }
        if (!unlockedWhenShown) result |= kStillLocked;
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kOk)
        << "1: not committed, 2: wrong text, 4: still locked when shown";
    EXPECT_EQ(ReadBytes(path_), before);
}

}  // namespace
