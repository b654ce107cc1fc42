// A usernet file on a disk that is full, its record straddling a page that
// is not yet allocated: OK in Node Edit reports the failure and the record is
// the old one, whole; once there is room again, the new one, whole. The test
// mounts its own 64 KiB tmpfs in a mount namespace of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/monitor_session.h"
#include "support/program_files.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"
#include "usernet/node_record.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned kNodes = 40;
constexpr unsigned kNode = 22;  // bytes 3985 to 4173: across the first page's end
constexpr off_t kPage = 4096;

// Empty when the tmpfs is mounted at dir, else why not.
std::string MountSmallTmpfs(const fs::path& dir) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Mounts made here stay in this process's namespace, seen by its children only.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making / private: ") + std::strerror(errno);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        return std::string("mount: ") + std::strerror(errno);
    return "";
}

// Frees the file's second page and fills the file system: the next byte
// written there has no room.
void FreeSecondPageAndFillTheDisk(const std::string& usernet, const std::string& filler) {
    const int fd = ::open(usernet.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, kPage, kPage), 0)
        << std::strerror(errno);
    ::close(fd);
    const int out = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    const std::vector<char> block(kPage, 'f');
    while (::write(out, block.data(), block.size()) > 0) {
    }
    const int full = errno;
    ::close(out);
    ASSERT_EQ(full, ENOSPC) << std::strerror(full);
}

class FullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(TmuxPane::Available()) << "tmux is not installed (scripts/deps installs it)";
        fs::create_directory(disk_);
        why_ = MountSmallTmpfs(disk_);
    }
    void TearDown() override {
        monitor_.reset();
        if (why_.empty()) ::umount2(disk_.c_str(), MNT_DETACH);
    }

    TempDir dir_;  // first made, last removed: after the unmount
    fs::path disk_ = dir_.path() / "disk";
    std::string usernet_ = (disk_ / "usernet.dat").string();
    std::string filler_ = (disk_ / "filler").string();
    std::string why_;
    std::unique_ptr<MonitorSession> monitor_;
};

TEST_F(FullDiskTest, RecordIsWholeOldOrNewAfterACommitOnAFullDisk) {
    if (!why_.empty()) {
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs (" << why_
                     << "): the full disk was NOT tried; the record put back after a short "
                        "write is also tried by FaultsTest.ShortWriteIsReportedAndTheProgramGoesOn";
    }
    ASSERT_TRUE(StraceWorks()) << "strace cannot trace here";
    const std::uint64_t offset = RecordOffset(kNodes, kNode);
    ASSERT_LT(offset, static_cast<std::uint64_t>(kPage));
    ASSERT_GT(offset + kRecordSize, static_cast<std::uint64_t>(kPage));

    struct Case {
        const char* what;
        std::vector<std::string> inject;
        bool shortWrite;  // the write itself runs into the full disk
    };
    const Case cases[] = {
        {"room asked for before the write", {}, false},
        {"a file system that cannot promise room",
         {"-e", "inject=fallocate:error=EOPNOTSUPP"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(filler_);
        fs::remove(usernet_);
        RunSim({"create", usernet_, "--nodes", std::to_string(kNodes)});
        RunSim({"set", usernet_, "--node", std::to_string(kNode), "--status", "D", "--name",
                "OLD NAME", "--message", "old message"});
        FreeSecondPageAndFillTheDisk(usernet_, filler_);
        WriteSettingsFile(dir_.path().string(), usernet_, 100, {0, 0, 800, 560});
        const Bytes before = ReadBytes(usernet_);

        const std::string trace = dir_.File("commit.trace");
        std::vector<std::string> prefix = {
            "env", "ASAN_OPTIONS=detect_leaks=0", STRACE_PATH, "-ttt", "-xx", "-o", trace,
            "-e",  "trace=fallocate,pwrite64"};
        prefix.insert(prefix.end(), c.inject.begin(), c.inject.end());
        monitor_ = std::make_unique<MonitorSession>(dir_.path(), 132, 40, prefix);
        TmuxPane& pane = monitor_->pane();
        ASSERT_TRUE(pane.WaitFor("Node " + std::to_string(kNode) + ": In DOOR, OLD NAME", 20))
            << pane.Screen();

        pane.Tmux({"send-keys", "-t", "k", "-N", std::to_string(kNode), "Down"});
        pane.Keys({"Enter"});
        ASSERT_TRUE(pane.WaitFor("Korvane/2 Node Edit")) << pane.Screen();
        pane.Type("full disk");
        pane.Keys({"Enter"});
        ASSERT_TRUE(pane.WaitFor("Error updating file!")) << pane.Screen();
        EXPECT_TRUE(pane.Shows("ERROR Line 1151")) << pane.Screen();
        EXPECT_EQ(ReadBytes(usernet_), before) << "the record is not the old one, whole";
        pane.Keys({"Enter"});
        ASSERT_TRUE(pane.WaitGone("Korvane/2 Node Edit")) << pane.Screen();

        // Room again: the same edit goes in whole (typed after the name read).
        fs::remove(filler_);
        pane.Keys({"Enter"});
        ASSERT_TRUE(pane.WaitFor("Korvane/2 Node Edit")) << pane.Screen();
        pane.Type("full disk");
        pane.Keys({"Enter"});
        ASSERT_TRUE(pane.WaitGone("Korvane/2 Node Edit")) << pane.Screen();
        EXPECT_FALSE(pane.Shows("Error updating file!")) << pane.Screen();
        const Bytes after = ReadBytes(usernet_);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[offset + 4])),
                  "OLD NAMEFULL DISK");
        EXPECT_TRUE(
            std::equal(after.begin(), after.begin() + static_cast<long>(offset), before.begin()));
        EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(offset + kRecordSize), after.end(),
                               before.begin() + static_cast<long>(offset + kRecordSize)));
        pane.Keys({"F3"});
        EXPECT_EQ(monitor_->WaitExit(), std::optional<int>(0));

        // What the failed commit did to the record: with the room refused,
        // nothing; with the write stopped short by the full disk, the part
        // written put back.
        std::vector<long long> recordWrites;
        for (const Syscall& call : ReadSyscallTrace(trace)) {
            if (call.name == "pwrite64" && call.args.size() == 4 &&
                std::stoull(call.args[3]) >= offset &&
                std::stoull(call.args[3]) < offset + kRecordSize) {
                recordWrites.push_back(call.result);
            }
        }
        const long long firstPart = kPage - static_cast<long long>(offset);
        const std::vector<long long> expected =
            c.shortWrite ? std::vector<long long>{firstPart, -1, firstPart, kRecordSize}
                         : std::vector<long long>{kRecordSize};
        EXPECT_EQ(recordWrites, expected);
        monitor_.reset();
    }
}

}  // namespace
