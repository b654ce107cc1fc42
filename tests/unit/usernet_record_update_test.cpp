#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "monitor/node_action.h"
#include "monitor/record_update.h"
#include "monitor/replaced_file.h"
#include "platform/dos/doscalls.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"
#include "usernet/usernet_reader.h"

namespace {

using testshell::FatalStopCalled;
using Strings = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

constexpr LONG kStampTime = 13 * 3600 + 45 * 60 + 7;

std::time_t TodayAt(int hour, int minute, int second) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Byte ranges of `after` that differ from `before`, as [first, last + 1).
std::pair<std::size_t, std::size_t> ChangedSpan(const Bytes& before, const Bytes& after) {
    std::size_t first = before.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    return {first, last};
}

class RecordUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testshell::Reset();
        DosSetClockForTesting(TodayAt(13, 45, 7));
    }
    void TearDown() override {
        DosSetClockForTesting(std::nullopt);
        CloseUsernetForApp();
        testshell::Reset();
    }

    // Nine nodes, so the record base is 10; every record has junk after its
    // texts' NULs and in the two uninterpreted bytes.
    void OpenNineNodes() {
        std::vector<NodeRecord> records;
        for (unsigned k = 1; k <= 9; ++k) {
            RecordImage image{};
            for (std::size_t i = 0; i < image.size(); ++i) {
                image[i] = static_cast<unsigned char>('a' + (i + k) % 26);
            }
            NodeRecord record = DecodeNodeRecord(image);
            record.status = 'D';
            record.mailWaiting = k % 2;
            StoreFieldText(record.name, sizeof record.name, "old name");
            StoreFieldText(record.message, sizeof record.message, "old message");
            record.lastUpdate = 42;
            records.push_back(record);
        }
        WriteBytes(path_, UsernetImage(152, 9, records));
        OpenUsernetForApp(path_);
        g_app.nodeCount = 9;
    }

    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
};

TEST_F(RecordUpdateTest, ReadNodeForEditReadsThatRecordAndVerifiesAccess) {
    OpenNineNodes();
    const Bytes file = ReadBytes(path_);
    for (unsigned k : {1u, 5u, 9u}) {
        ReadNodeForEdit(k);
        const RecordImage image = EncodeNodeRecord(NodeEditCopy());
        const std::size_t offset = 10 + (k - 1) * 189;
        EXPECT_EQ(Bytes(image.begin(), image.end()),
                  Bytes(file.begin() + static_cast<long>(offset),
                        file.begin() + static_cast<long>(offset + 189)))
            << k;
    }
    EXPECT_EQ(g_app.access, AccessState::Verified);
    EXPECT_EQ(testshell::Shown(), Strings{});
}

TEST_F(RecordUpdateTest, FailedReadProbeIsReportedAndTheReadGoesAhead) {
    OpenNineNodes();
    std::strcpy(g_app.usernetPathOpened, dir_.File("elsewhere.dat").c_str());
    ReadNodeForEdit(2);
    EXPECT_EQ(testshell::Shown(),
              Strings{"Unable to gain read access\rto usernet file\rERROR Line 875"});
    EXPECT_EQ(g_app.access, AccessState::Unverified);
    EXPECT_EQ(FieldText(NodeEditCopy().name, 26), "old name");
}

TEST_F(RecordUpdateTest, ShortReadForEditIsFatal) {
    OpenNineNodes();
    std::filesystem::resize_file(path_, 10 + 8 * 189 + 188);
    EXPECT_THROW(ReadNodeForEdit(9), FatalStopCalled);
    EXPECT_EQ(testshell::Shown(), Strings{"Read error.\rERROR Line 885"});
}

TEST_F(RecordUpdateTest, CommitAppliesTheEditsAndWritesOnlyThatRecord) {
    struct Case {
        const char* what;
        unsigned k;
        NodeEdits edits;
        unsigned char status;
        unsigned char mail;
        std::string name, city, operation, message;
    };
    const Case cases[] = {
        {"capitals, message as typed",
         1,
         {false, 0, false, "smith", "denver co", "reading mail 3", "Back in 5 min"},
         'D',
         1,
         "SMITH",
         "DENVER CO",
         "READING MAIL 3",
         "Back in 5 min"},
        {"status chosen, mail checked",
         2,
         {true, 'X', true, "O'neil-\x84", "", "", ""},
         'X',
         1,
         "O'NEIL-\x84",
         "",
         "",
         ""},
        {"mail unchecked keeps the flag",
         3,
         {false, 0, false, "a", "b", "c", "d"},
         'D',
         1,
         "A",
         "B",
         "C",
         "d"},
        {"mail unchecked stays clear",
         4,
         {true, ' ', false, "", "", "", ""},
         ' ',
         0,
         "",
         "",
         "",
         ""},
        {"longest texts",
         9,
         {false, 0, false, std::string(30, 'n'), std::string(30, 'c'), std::string(60, 'o'),
          std::string(90, 'm')},
         'D',
         1,
         std::string(25, 'N'),
         std::string(24, 'C'),
         std::string(48, 'O'),
         std::string(79, 'm')},
    };
    for (const auto& c : cases) {
        OpenNineNodes();
        const Bytes before = ReadBytes(path_);
        ReadNodeForEdit(c.k);
        const NodeRecord read = NodeEditCopy();
        ASSERT_TRUE(CommitNodeEdit(c.k, c.edits)) << c.what;
        EXPECT_EQ(testshell::Shown(), Strings{}) << c.what;

        const Bytes after = ReadBytes(path_);
        ASSERT_EQ(after.size(), before.size());
        const std::size_t offset = 10 + (c.k - 1) * 189;
        const auto [first, last] = ChangedSpan(before, after);
        EXPECT_GE(first, offset) << c.what;
        EXPECT_LE(last, offset + 189) << c.what;

        RecordImage image{};
        std::copy(after.begin() + static_cast<long>(offset),
                  after.begin() + static_cast<long>(offset + 189), image.begin());
        const NodeRecord written = DecodeNodeRecord(image);
        EXPECT_EQ(written.status, c.status) << c.what;
        EXPECT_EQ(written.mailWaiting, c.mail) << c.what;
        EXPECT_EQ(FieldText(written.name, 26), c.name) << c.what;
        EXPECT_EQ(FieldText(written.city, 25), c.city) << c.what;
        EXPECT_EQ(FieldText(written.operation, 49), c.operation) << c.what;
        EXPECT_EQ(FieldText(written.message, 81), c.message) << c.what;
        EXPECT_EQ(written.lastUpdate, kStampTime) << c.what;
        // What follows each new terminator, and the two spare bytes, are as read.
        EXPECT_EQ(std::memcmp(written.spare, read.spare, 2), 0) << c.what;
        const std::size_t nameEnd = c.name.size() + 1;
        EXPECT_EQ(std::memcmp(written.name + nameEnd, read.name + nameEnd, 26 - nameEnd), 0)
            << c.what;
        EXPECT_EQ(written.message[80], read.message[80]) << c.what;
        CloseUsernetForApp();
    }
}

TEST_F(RecordUpdateTest, OneSuccessfulProbeEndsTheChecksForTheRun) {
    OpenNineNodes();
    ReadNodeForEdit(1);
    ASSERT_EQ(g_app.access, AccessState::Verified);
    std::filesystem::rename(path_, dir_.File("moved.dat"));
    ReadNodeForEdit(2);
    EXPECT_TRUE(CommitNodeEdit(2, {true, 'G', false, "x", "", "", ""}));
    EXPECT_EQ(testshell::Shown(), Strings{});
    EXPECT_EQ(ReadBytes(dir_.File("moved.dat"))[10 + 189], 'G');
}

TEST_F(RecordUpdateTest, FailedWriteProbeIsReportedEachTimeAndTheWriteGoesAhead) {
    OpenNineNodes();
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);  // the handle stays writable
    NodeEditCopy() = MakeRecord('D', "", "", "", "");
    const char* text = "Unable to gain write access\rto usernet file\rERROR Line 1132";
    EXPECT_TRUE(CommitNodeEdit(4, {true, 'N', false, "", "", "", ""}));
    EXPECT_TRUE(CommitNodeEdit(4, {true, 'N', false, "", "", "", ""}));
    EXPECT_EQ(testshell::Shown(), (Strings{text, text}));
    EXPECT_EQ(g_app.access, AccessState::Unverified);
    EXPECT_EQ(ReadBytes(path_)[10 + 3 * 189], 'N');
}

TEST_F(RecordUpdateTest, ShortWriteIsUndoneAndReportedAfterTheLockIsReleased) {
    OpenNineNodes();
    ReadNodeForEdit(2);
    const std::uint64_t offset = 10 + 189;
    // The file may not reach past the first 100 bytes of the record.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = offset + 100;
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    const Bytes before = ReadBytes(path_);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool unlockedWhenShown = false;
    testshell::SetShowErrorHook(
        [&](const char*) { unlockedWhenShown = OtherProcessCanLock(path_, offset, 189); });
    const bool committed = CommitNodeEdit(2, {true, 'H', false, "", "", "", ""});
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(committed);
    EXPECT_EQ(testshell::Shown(), Strings{"Error updating file!\rERROR Line 1151"});
    EXPECT_TRUE(unlockedWhenShown);
    // The first 100 bytes went in and were put back: the old record, whole.
    EXPECT_EQ(ReadBytes(path_), before);
}

// A simulated node holds node 3 the way a BBS node does while it writes.
TEST_F(RecordUpdateTest, CommitWaitsOutANodesLockThenWritesExactlyThatRecord) {
    OpenNineNodes();
    const std::size_t offset = 10 + 2 * 189;
    ReadNodeForEdit(3);
    const Bytes before = ReadBytes(path_);
    const NodeEdits edits{true, 'X', false, "sysop", "here", "", "Dropping you now"};

    BackgroundProcess node3({USERNET_SIM_PATH, "lock", path_, "--node", "3", "--seconds", "60"});
    ASSERT_EQ(node3.ReadLine(10000), std::optional<std::string>("locked node 3"));
    // Ten seconds on the fixture's clock, no time at all on the real one.
    const std::int64_t start = DosQueryWaitClock();
    EXPECT_FALSE(CommitNodeEdit(3, edits));
    EXPECT_EQ(DosQueryWaitClock() - start, 10'000);
    EXPECT_EQ(testshell::Shown(), Strings{"Unable to set file lock.\rThis node is being updated."});
    EXPECT_EQ(ReadBytes(path_), before);

    node3.Signal(SIGTERM);
    ASSERT_EQ(node3.Wait(), 0);
    testshell::Reset();
    EXPECT_TRUE(CommitNodeEdit(3, edits));
    EXPECT_EQ(testshell::Shown(), Strings{});
    const Bytes after = ReadBytes(path_);
    const auto [first, last] = ChangedSpan(before, after);
    EXPECT_GE(first, offset);
    EXPECT_LE(last, offset + 189);
    EXPECT_EQ(after[offset], 'X');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[offset + 4])), "SYSOP");

    // Unlocked again: the node takes its lock at once.
    const ProcessResult again =
        RunProcess({USERNET_SIM_PATH, "lock", path_, "--node", "3", "--seconds", "0"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "locked node 3\n");
}

bool AskedToEnd() {
    return true;
}

// A signal that ends the program during the commit's wait: the wait gives up
// at once, nothing is written and no message waits for someone who is going.
TEST_F(RecordUpdateTest, CommitGivesUpItsWaitWhenTheProgramIsToEnd) {
    OpenNineNodes();
    ReadNodeForEdit(3);
    const Bytes before = ReadBytes(path_);
    BackgroundProcess node3({USERNET_SIM_PATH, "lock", path_, "--node", "3", "--seconds", "60"});
    ASSERT_EQ(node3.ReadLine(10000), std::optional<std::string>("locked node 3"));
    DosSetStopCheck(AskedToEnd);
    const std::int64_t start = DosQueryWaitClock();
    const bool committed = CommitNodeEdit(3, {true, 'X', false, "sysop", "", "", ""});
    const std::int64_t waited = DosQueryWaitClock() - start;
    DosSetStopCheck(nullptr);
    EXPECT_FALSE(committed);
    EXPECT_LT(waited, 10'000);
    EXPECT_EQ(testshell::Shown(), Strings{});
    EXPECT_EQ(ReadBytes(path_), before);
    node3.Signal(SIGTERM);
    EXPECT_EQ(node3.Wait(), 0);
}

}  // namespace

namespace {

// The file cut short while the dialog is open: a write past its end would grow
// it back with zeros up to the record. Cut inside the record, before it, and
// exactly at its start; at its end the record is whole and the write goes ahead.
TEST_F(RecordUpdateTest, CommitIntoAFileCutShortWritesNothing) {
    struct Case {
        const char* what;
        std::uint64_t size;
        bool writes;
    };
    const std::uint64_t offset = RecordOffset(9, 6);
    for (const Case& c :
         {Case{"inside the record", offset + 100, false},
          Case{"before it", RecordOffset(9, 2) + 7, false}, Case{"at its start", offset, false},
          Case{"at its end", offset + kRecordSize, true}}) {
        SCOPED_TRACE(c.what);
        testshell::Reset();
        OpenNineNodes();
        ASSERT_TRUE(ReadNodeForEdit(6));
        std::filesystem::resize_file(path_, c.size);
        const Bytes before = ReadBytes(path_);
        EXPECT_TRUE(CommitNodeEdit(6, {true, 'X', false, "sysop", "", "", ""}));
        if (c.writes) {
            EXPECT_EQ(testshell::Shown(), Strings{});
            EXPECT_EQ(ReadBytes(path_)[offset], 'X');
        } else {
            EXPECT_EQ(testshell::Shown(), Strings{"Error updating file!\rERROR Line 1151"});
            EXPECT_EQ(ReadBytes(path_), before);
        }
        EXPECT_TRUE(OtherProcessCanLock(path_, offset, kRecordSize));
        CloseUsernetForApp();
    }
}

// A node holding its record half-written under its lock while the dialog
// reads it: the read waits for the node and takes the finished record; a node
// that holds on past the commit's wait keeps the dialog from opening.
TEST_F(RecordUpdateTest, ReadForEditWaitsForANodeWritingTheRecord) {
    OpenNineNodes();
    const std::uint64_t offset = RecordOffset(9, 4);
    const Bytes before = ReadBytes(path_);
    Bytes half = before;
    std::memcpy(&half[offset + 4], "NEW\0", 4);  // the name written, the message not yet
    // The node lets go after half a second of real time, so the dialog's wait
    // runs on the real clock here.
    DosSetClockForTesting(std::nullopt);
    for (LockKind kind : {LockKind::Classic, LockKind::OpenFileDescription}) {
        SCOPED_TRACE(LockKindName(kind));
        testshell::Reset();
        WriteBytes(path_, before);
        {
            ChildLockHolder node(path_, offset, kRecordSize, kind);
            ASSERT_TRUE(node.holding());
            WriteBytes(path_, half);
            std::thread finish([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                // In place, as the node writes: the file never looks short.
                const int fd = ::open(path_.c_str(), O_WRONLY);
                ASSERT_EQ(::pwrite(fd, "finished", 9, static_cast<off_t>(offset + kMessageOffset)),
                          9);
                ::close(fd);
                node.Release();
            });
            const bool read = ReadNodeForEdit(4);
            finish.join();
            ASSERT_TRUE(read);
        }
        EXPECT_EQ(FieldText(NodeEditCopy().name, 26), "NEW");
        EXPECT_EQ(FieldText(NodeEditCopy().message, 81), "finished");
        EXPECT_EQ(testshell::Shown(), Strings{});
    }

    testshell::Reset();
    WriteBytes(path_, before);
    ChildLockHolder node(path_, offset, kRecordSize);
    ASSERT_TRUE(node.holding());
    WriteBytes(path_, half);
    DosSetClockForTesting(TodayAt(13, 45, 7));  // the ten seconds at once
    EXPECT_FALSE(ReadNodeForEdit(4));
    EXPECT_EQ(testshell::Shown(), Strings{"Unable to set file lock.\rThis node is being updated."});
    EXPECT_EQ(ReadBytes(path_), half);
}

// A program that writes node k's record without taking its lock, all the
// time: a counter stored into the message through a shared mapping of the
// file, so that two reads a few microseconds apart see different records.
class LocklessWriter {
  public:
    LocklessWriter(const std::string& path, std::uint64_t offset) {
        fd_ = ::open(path.c_str(), O_RDWR);
        size_ = static_cast<std::size_t>(std::filesystem::file_size(path));
        void* map = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (map == MAP_FAILED) return;
        map_ = static_cast<unsigned char*>(map);
        // Volatile, so that every store reaches the file's pages.
        volatile unsigned char* field = map_ + offset + kMessageOffset;
        thread_ = std::thread([this, field] {
            for (std::uint64_t n = 1; !stop_.load(std::memory_order_relaxed); ++n) {
                for (std::size_t i = 0; i < sizeof n; ++i) {
                    field[i] = static_cast<unsigned char>(n >> (8 * i));
                }
                count_.store(n, std::memory_order_relaxed);
            }
        });
    }
    ~LocklessWriter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (map_ != nullptr) ::munmap(map_, size_);
        if (fd_ >= 0) ::close(fd_);
    }
    bool running() const { return map_ != nullptr; }
    // Returns once the writer has been seen writing, so that a read begun now
    // most likely meets it at work (on a loaded machine its thread may not
    // be running at every moment).
    void AwaitWriting() const {
        const std::uint64_t seen = count_.load();
        while (count_.load() == seen) std::this_thread::yield();
    }

  private:
    int fd_ = -1;
    std::size_t size_ = 0;
    unsigned char* map_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> count_{0};
    std::thread thread_;
};

// The guard tells the two refusals apart: a record held under a lock, and one
// whose two reads differ.
TEST_F(RecordUpdateTest, GuardSaysWhyItRefusedARecord) {
    OpenNineNodes();
    const std::uint64_t offset = RecordOffset(9, 4);
    RecordImage image{};
    RecordImage other{};
    BusyReason why = BusyReason::Locked;
    EXPECT_EQ(ReadRecordGuardedAt(g_app.usernetFile, offset, image, &other, &why),
              RecordRead::Busy);
    EXPECT_EQ(why, BusyReason::Changing);
    ChildLockHolder node(path_, offset, kRecordSize);
    ASSERT_TRUE(node.holding());
    EXPECT_EQ(ReadRecordGuardedAt(g_app.usernetFile, offset, image, nullptr, &why),
              RecordRead::Busy);
    EXPECT_EQ(why, BusyReason::Locked);
}

// The wait up to a deadline several records share: one guarded read even when
// the deadline has passed (a free record whole, a held one refused at once),
// and a held record refused once the deadline comes.
TEST_F(RecordUpdateTest, WaitUpToADeadlineReadsOnceAndEndsThere) {
    OpenNineNodes();
    const std::uint64_t offset = RecordOffset(9, 4);
    RecordImage image{};
    const std::int64_t passed = DosQueryWaitClock() - 1;
    EXPECT_EQ(ReadRecordGuardedUntil(g_app.usernetFile, offset, image, passed), RecordRead::Whole);
    ChildLockHolder node(path_, offset, kRecordSize);
    ASSERT_TRUE(node.holding());
    BusyReason why = BusyReason::Changing;
    EXPECT_EQ(ReadRecordGuardedUntil(g_app.usernetFile, offset, image, passed, &why),
              RecordRead::Busy);
    EXPECT_EQ(why, BusyReason::Locked);
    const std::int64_t deadline = DosQueryWaitClock() + 100;
    EXPECT_EQ(ReadRecordGuardedUntil(g_app.usernetFile, offset, image, deadline), RecordRead::Busy);
    EXPECT_GE(DosQueryWaitClock(), deadline);
}

// A writer that takes no lock keeps the guard's two reads apart for the whole
// wait: Node Edit and the one-key actions say that the record kept changing,
// not that a lock was held, and open or write nothing.
TEST_F(RecordUpdateTest, RecordThatKeepsChangingIsNotToldAsLocked) {
    OpenNineNodes();
    LocklessWriter writer(path_, RecordOffset(9, 4));
    ASSERT_TRUE(writer.running());
    // The ten seconds pass on the test clock at once, in a millisecond or two
    // of real time; a wait that the writer's thread missed part of (not
    // scheduled) reads the record, and another is tried.
    bool refused = false;
    static std::vector<WAITNOTE> notes;
    DosSetWaitNotice([](const WAITNOTE& note) { notes.push_back(note); });
    for (int attempt = 0; attempt < 1000 && !refused; ++attempt) {
        testshell::Reset();
        notes.clear();
        writer.AwaitWriting();
        refused = !ReadNodeForEdit(4);
    }
    DosSetWaitNotice(nullptr);
    ASSERT_TRUE(refused);
    // The wait's notes said what it waited for: a record that keeps changing.
    ASSERT_GE(notes.size(), 2u);
    EXPECT_TRUE(notes.front().changing);
    EXPECT_EQ(notes.front().offset, RecordOffset(9, 4));
    EXPECT_TRUE(notes.back().over);
    ASSERT_EQ(testshell::Shown().size(), 1u);
    EXPECT_EQ(testshell::Shown()[0],
              "Node 4's record kept changing while it was read,\rfor 10 seconds: a program "
              "writes it without locking it.\rThe record is not opened for editing.");
    refused = false;
    RecordImage image{};
    for (int attempt = 0; attempt < 1000 && !refused; ++attempt) {
        testshell::Reset();
        writer.AwaitWriting();
        refused = !ReadNodeForAction(4, image);
    }
    ASSERT_TRUE(refused);
    ASSERT_EQ(testshell::Shown().size(), 1u);
    EXPECT_EQ(testshell::Shown()[0],
              "Node 4's record kept changing while it was read,\rfor 10 seconds: a program "
              "writes it without locking it.\rNothing was done.");
}

}  // namespace

namespace {

// The file replaced by one of fewer nodes before the dialog reads: the node
// chosen is gone, which is said, and nothing ends the program.
TEST_F(RecordUpdateTest, ReadForEditOfANodeTheReplacingFileLacks) {
    OpenNineNodes();
    WriteBytes(dir_.File("new.dat"),
               UsernetImage(152, 3,
                            {MakeRecord('D', "A", "", "", ""), MakeRecord('D', "B", "", "", ""),
                             MakeRecord('D', "C", "", "", "")}));
    std::filesystem::rename(dir_.File("new.dat"), path_);
    EXPECT_FALSE(ReadNodeForEdit(6));
    EXPECT_EQ(testshell::Shown(), Strings{"That node is not in the new usernet file."});
    EXPECT_EQ(g_app.nodeCount, 3u);
    EXPECT_EQ(testshell::Lines().size(), 3u);  // the list built anew
    ASSERT_TRUE(ReadNodeForEdit(2));
    EXPECT_EQ(FieldText(NodeEditCopy().name, 26), "B");
}

// The same when the poller followed the new file first: the node chosen is
// gone, which is no broken read and no reason to end the program.
TEST_F(RecordUpdateTest, ReadForEditOfANodeGoneSinceThePollerFollowedTheNewFile) {
    OpenNineNodes();
    WriteBytes(dir_.File("new.dat"), UsernetImage(152, 3, {}));
    std::filesystem::rename(dir_.File("new.dat"), path_);
    ASSERT_TRUE(FollowReplacedUsernetFile());
    EXPECT_FALSE(ReadNodeForEdit(6));
    EXPECT_EQ(testshell::Shown(), Strings{"That node is not in the new usernet file."});
}

}  // namespace
