// The one commit on an explicit handle, and the monitor's actions and undo
// over it, against real files and a real second process holding the lock.
#include "usernet/record_commit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "monitor/monitor_commit.h"
#include "monitor/node_action.h"
#include "monitor/record_update.h"
#include "platform/dos/doscalls.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"
#include "usernet/record_changes.h"
#include "usernet/write_trail.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Strings = std::vector<std::string>;

constexpr unsigned kNodes = 9;  // record base 10

// Cuts the image of node k out of the file's bytes. Nodes count from 1, and the bytes must reach
// to the end of that record, as nothing checks it here.
RecordImage RecordIn(const Bytes& file, unsigned k) {
    RecordImage image{};
    const std::size_t offset = RecordOffset(kNodes, k);
    std::copy(file.begin() + static_cast<long>(offset),
              file.begin() + static_cast<long>(offset + kRecordSize), image.begin());
    return image;
}

// Takes the file by value and returns the changed copy, so the caller's bytes stay as they were.
// The tests use it both to play a node's write and to build the whole file they expect.
Bytes WithRecord(Bytes file, unsigned k, const RecordImage& image) {
    std::copy(image.begin(), image.end(),
              file.begin() + static_cast<long>(RecordOffset(kNodes, k)));
    return file;
}

// Gives each test a file of nine known records, opened the way the application does it. The
// remembered last write, the recorded messages and the clock are shared by the whole process, so
// they are reset on both sides of a test.
class RecordCommitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testshell::Reset();
        ForgetLastWrite();
        // A clock the waits move at once: the ten seconds take none.
        DosSetClockForTesting(std::time(nullptr));
        std::vector<NodeRecord> records;
        for (unsigned k = 1; k <= kNodes; ++k) {
            NodeRecord r =
                MakeRecord('D', "CALLER " + std::to_string(k), "OSLO", "IN A DOOR", "old message");
            // A non-zero spare byte, different in each record, lets the whole-file comparisons
            // catch a commit that drops or mixes up bytes it has no use for.
            r.spare[0] = static_cast<UCHAR>(k);
            r.lastUpdate = 100;
            records.push_back(r);
        }
        // The file has to be on disk before it is opened, and the node count must match its nine
        // records because record offsets depend on it.
        WriteBytes(path_, UsernetImage(152, kNodes, records));
        OpenUsernetForApp(path_);
        g_app.nodeCount = kNodes;
    }
    void TearDown() override {
        CloseUsernetForApp();
        DosSetClockForTesting(std::nullopt);
        ForgetLastWrite();
        testshell::Reset();
    }
    UsernetTarget Target() const { return MonitorTarget(); }

    TempDir dir_;
    // Uses dir_, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::string path_ = dir_.File("usernet.dat");
};

// The action is made from the record under the lock, not from the one read
// before it: a node's write in between keeps everything but the status.
TEST_F(RecordCommitTest, ActionLandsOnTheRecordAsItIsUnderTheLock) {
    const Bytes start = ReadBytes(path_);
    // This image goes stale on purpose: the file gets a newer operation text below, while the
    // commit is still handed the old image.
    const RecordImage asRead = RecordIn(start, 4);
    NodeRecord newer = DecodeNodeRecord(asRead);
    StoreFieldText(newer.operation, sizeof newer.operation, "NEWER");
    const Bytes withNodesWrite = WithRecord(start, 4, EncodeNodeRecord(newer));
    WriteBytes(path_, withNodesWrite);

    const CommitResult r =
        CommitRecord(Target(), 4, asRead, ActionChange('X', std::nullopt), "action");
    ASSERT_EQ(r.outcome, CommitOutcome::Written);
    // The image before the write must be the one found in the file, not the stale one passed in.
    EXPECT_EQ(r.before, EncodeNodeRecord(newer));
    newer.status = 'X';
    // The time of the update is not known beforehand, so it is taken from the result. Every other
    // byte of the file is still compared.
    newer.lastUpdate = DecodeNodeRecord(r.after).lastUpdate;
    EXPECT_EQ(ReadBytes(path_), WithRecord(withNodesWrite, 4, EncodeNodeRecord(newer)));
}

TEST_F(RecordCommitTest, UndoWritesBackOnlyWhileTheRecordIsWhatWasWritten) {
    const Bytes start = ReadBytes(path_);
    RecordImage asRead{};
    ASSERT_TRUE(ReadNodeForAction(6, asRead));
    ASSERT_TRUE(CommitNodeAction(6, asRead, 'R', std::nullopt));
    // The number of the node whose write can be undone; 0 means none, which is free for that as
    // nodes count from 1.
    EXPECT_EQ(UndoableNode(), 6u);
    EXPECT_EQ(DecodeNodeRecord(RecordIn(ReadBytes(path_), 6)).status, 'R');
    EXPECT_EQ(UndoLastWrite(), UndoOutcome::Undone);
    // The whole file matches again, so the update time is back at 100 as well as the status.
    EXPECT_EQ(ReadBytes(path_), start);  // byte for byte
    EXPECT_EQ(UndoableNode(), 0u);
    // A successful undo uses up the remembered write, so a second one finds nothing.
    EXPECT_EQ(UndoLastWrite(), UndoOutcome::NothingToUndo);

    // A node rewrites the record after the action: undo leaves it alone.
    ASSERT_TRUE(ReadNodeForAction(6, asRead));
    ASSERT_TRUE(CommitNodeAction(6, asRead, 'M', std::string("Back soon")));
    NodeRecord nodes = DecodeNodeRecord(RecordIn(ReadBytes(path_), 6));
    EXPECT_EQ(FieldText(nodes.message, sizeof nodes.message), "Back soon");
    // Plays the node's own write: only the status differs from what the action wrote, and that is
    // enough to make undo refuse.
    nodes.status = 'O';
    const Bytes changed = WithRecord(ReadBytes(path_), 6, EncodeNodeRecord(nodes));
    WriteBytes(path_, changed);
    EXPECT_EQ(UndoLastWrite(), UndoOutcome::ChangedSince);
    EXPECT_EQ(ReadBytes(path_), changed);
    // None of the commits and undos above, the refused one included, showed the user a message.
    EXPECT_EQ(testshell::Shown(), Strings{});
}

TEST_F(RecordCommitTest, NodeEditCommitIsUndoneToo) {
    const Bytes start = ReadBytes(path_);
    ASSERT_TRUE(ReadNodeForEdit(2));
    NodeEdits edits;
    edits.name = "smith";
    // The status has its own flag, so a blank can be given as the new value.
    edits.hasStatus = true;
    edits.status = ' ';
    ASSERT_TRUE(CommitNodeEdit(2, edits));
    // Proves the edit reached the file; without this, an edit that wrote nothing would pass the
    // comparison after the undo.
    EXPECT_NE(ReadBytes(path_), start);
    EXPECT_EQ(UndoLastWrite(), UndoOutcome::Undone);
    EXPECT_EQ(ReadBytes(path_), start);
}

TEST_F(RecordCommitTest, RecordHeldByAnotherProcessIsNotWritten) {
    const Bytes start = ReadBytes(path_);
    // The other process holds the whole of record 3 and nothing else. The commit's wait for it
    // runs on the pinned clock.
    ChildLockHolder holder(path_, RecordOffset(kNodes, 3), kRecordSize);
    ASSERT_TRUE(holder.holding());
    const CommitResult r =
        CommitRecord(Target(), 3, RecordIn(start, 3), ActionChange('0', std::nullopt), "action");
    EXPECT_EQ(r.outcome, CommitOutcome::LockNotHad);
    EXPECT_EQ(ReadBytes(path_), start);
    // The monitor's action says so in Node Edit's words and keeps nothing to undo.
    EXPECT_FALSE(CommitNodeAction(3, RecordIn(start, 3), '0', std::nullopt));
    EXPECT_EQ(testshell::Shown(), Strings{"Unable to set file lock.\rThis node is being updated."});
    EXPECT_EQ(UndoableNode(), 0u);
    holder.Release();
    // With the holder gone the record is free, so neither failed commit left a lock of its own
    // behind.
    EXPECT_TRUE(OtherProcessCanLock(path_, RecordOffset(kNodes, 3), kRecordSize));
}

TEST_F(RecordCommitTest, FileCutShortIsNotGrownBack) {
    // Leaves only the first 100 bytes of the last record. Writing a full record at its offset
    // would make the file longer again, so the commit has to notice the missing end and leave the
    // file alone.
    const std::uint64_t cut = RecordOffset(kNodes, 9) + 100;
    std::filesystem::resize_file(path_, cut);
    const Bytes start = ReadBytes(path_);
    const CommitResult r =
        CommitRecord(Target(), 9, RecordImage{}, ActionChange('X', std::nullopt), "action");
    EXPECT_EQ(r.outcome, CommitOutcome::FileChanged);
    EXPECT_EQ(ReadBytes(path_), start);
}

// The trail's line names who, which node, and each changed field old and
// new, with texts as UTF-8 and quoted; a failure says why.
TEST_F(RecordCommitTest, TrailLinesNameEveryChangedField) {
    // Filled in by hand without a commit: the lines are built from the two images and the fields
    // around them, so the wording can be checked alone.
    TrailWrite w;
    w.kind = "undo";
    w.fileUtf8 = "/srv/bbs/usernet.dat";
    w.node = 7;
    NodeRecord a = DecodeNodeRecord(RecordIn(ReadBytes(path_), 7));
    NodeRecord b = a;
    b.status = '0';
    // Byte 0x81 is a u with diaeresis in DOS code pages 437 and 850, and must come out as U+00FC
    // in UTF-8. The quotes inside the name test the escaping.
    StoreFieldText(b.name, sizeof b.name, "M\x81LLER \"X\"");
    b.lastUpdate = 200;
    w.before = EncodeNodeRecord(a);
    w.after = EncodeNodeRecord(b);
    w.written = true;
    const std::string line = TrailSyslogLine(w);
    // The user's name before the uid depends on the machine, so the checks stop at "by " and go on
    // from the uid.
    const std::string who = " (uid " + std::to_string(::getuid()) + "): written; ";
    EXPECT_NE(line.find("undo on node 7 of \"/srv/bbs/usernet.dat\" by "), std::string::npos)
        << line;
    // One unbroken text, so an unchanged field listed between these three would make the search
    // fail.
    EXPECT_NE(line.find(who + "status \"D\" -> \"0\", name \"CALLER 7\" -> \"M\u00FCLLER "
                              "\\\"X\\\"\", last_update 100 -> 200"),
              std::string::npos)
        << line;
    // The same images again as a failure: the reason takes the place of "written", and the list of
    // changes still follows it.
    w.written = false;
    w.failure = CommitOutcomeText(CommitOutcome::RecordChanged);
    EXPECT_NE(TrailSyslogLine(w).find(
                  ": failed, the record was changed by a node since, nothing written; status"),
              std::string::npos);
    const std::string json = TrailJsonLine(w);
    EXPECT_NE(json.find("\"node\":7,\"kind\":\"undo\",\"result\":\"failed\",\"error\":"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"status\":{\"old\":\"D\",\"new\":\"0\"}"), std::string::npos) << json;
    // Each write has to stay on a single line of JSON.
    EXPECT_EQ(json.find('\n'), std::string::npos);
}

// A trail file at the file-size limit: the line that goes in only in part is
// told once through the notice, so is the next failure after a line went in;
// the line after a cut one starts on a line of its own, so that only the cut
// one is unreadable. Run in a child, whose limit cannot touch the test.
TEST_F(RecordCommitTest, TrailFileThatStopsTakingLinesIsToldOnceAndLinesStayWhole) {
    const std::string trail = dir_.File("trail.json");
    const std::string filler(100, 'f');
    WriteBytes(trail, Bytes(filler.begin(), filler.end()));
    enum : int { kOk = 0, kNotOpened = 1, kWrongNotices = 2, kWrongResults = 4 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        std::string error;
        if (!TrailOpenFile(trail, error)) ::_exit(kNotOpened);
        int notices = 0;
        std::string why;
        TrailOnFileFailure([&](const std::string&, const std::string& reason) {
            ++notices;
            why = reason;
        });
        TrailWrite w;
        w.fileUtf8 = "usernet.dat";
        w.node = 3;
        w.written = true;
        auto limit = [](rlim_t soft) {
            const rlimit l{soft, RLIM_INFINITY};
            return ::setrlimit(RLIMIT_FSIZE, &l) == 0;
        };
        int result = kOk;
        // Cut short, then refused outright: told once.
        if (!limit(150) || TrailReport(w) || TrailReport(w)) result |= kWrongResults;
        if (notices != 1 || why != std::strerror(EFBIG)) result |= kWrongNotices;
        // Room again: two whole lines; then a failure is told again.
        if (!limit(RLIM_INFINITY) || !TrailReport(w) || !TrailReport(w)) result |= kWrongResults;
        if (!limit(static_cast<rlim_t>(std::filesystem::file_size(trail))) || TrailReport(w))
            result |= kWrongResults;
        if (notices != 2) result |= kWrongNotices;
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kOk) << "1: not opened, 2: wrong notices, 4: wrong results";
    const Bytes bytes = ReadBytes(trail);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << std::string(bytes.begin(), bytes.end());
    EXPECT_EQ(lines[0].size(), 150u);  // the filler and the start of the cut line
    EXPECT_EQ(lines[0].rfind(filler + "{\"time\":", 0), 0u) << lines[0];
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(lines[i].rfind("{\"time\":", 0), 0u) << lines[i];
        EXPECT_TRUE(lines[i].ends_with("}}")) << lines[i];
    }
}

}  // namespace
