// The usernet file's header rewritten in place (the same file, another node
// count): the records move, so the monitor takes the file up again as it does
// a replaced one, and a commit writes only at an offset from the header the
// file has now.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "monitor/poller.h"
#include "monitor/record_update.h"
#include "platform/dos/doscalls.h"
#include "support/file_bytes.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_app_fixture.h"
#include "support/usernet_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Node k named "<prefix> k", with a message, so each record is told apart.
std::vector<NodeRecord> Nodes(unsigned count, const std::string& prefix) {
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= count; ++k) {
        records.push_back(MakeRecord('D', prefix + " " + std::to_string(k), "CITY", "",
                                     "message " + std::to_string(k)));
    }
    return records;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class HeaderRewriteTest : public UsernetAppFixture {
  protected:
    void OpenAndPoll(unsigned nodes, bool scan = false) {
        Open(UsernetImage(153, nodes, Nodes(nodes, "OLD")));
        g_app.scanEveryNode = scan;
        Fill();
        PollPass(scan ? 0 : nodes);
    }
    // Into the same file, as a BBS that rewrites it in place.
    Bytes RewriteInPlace(unsigned nodes, unsigned version = 153) {
        const ino_t before = InodeOf(path_);
        const Bytes image = UsernetImage(version, nodes, Nodes(nodes, "NEW"));
        WriteBytes(path_, image);
        EXPECT_EQ(InodeOf(path_), before) << "not the same file any more";
        return image;
    }
    // One pass: the tick that reads the header, then one for each node.
    void PollPass(unsigned nodes) { Poll(static_cast<int>(nodes) + 1); }
};

// Every line, as the named file's node k would be built.
std::vector<std::string> LinesOf(unsigned count, const std::string& prefix) {
    std::vector<std::string> lines;
    for (unsigned k = 1; k <= count; ++k) {
        const std::string n = std::to_string(k);
        lines.push_back("Node " + n + ": In DOOR, " + prefix + " " + n +
                        ", CITY, No Operation Logged, message " + n);
    }
    return lines;
}

// Node counts before and after a rewrite, with the node selected before and
// the one selected after (none when it is gone).
struct Rewrite {
    unsigned from, to, selected, selectedAfter;
};
const Rewrite kRewrites[] = {{8, 16, 5, 5}, {16, 8, 3, 3}, {16, 8, 12, 0}};

TEST_F(HeaderRewriteTest, PollerTakesUpTheNewNodeCountKeepingTheSelection) {
    for (const Rewrite& c : kRewrites) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " nodes");
        testshell::Reset();
        ASSERT_NO_FATAL_FAILURE(OpenAndPoll(c.from));
        ASSERT_EQ(testshell::Lines().size(), c.from);
        g_app.selectedNode = c.selected;
        RewriteInPlace(c.to);
        // Within the pass after the one that was running.
        ASSERT_NO_FATAL_FAILURE(PollPass(c.from));
        ASSERT_NO_FATAL_FAILURE(PollPass(c.to));
        EXPECT_EQ(g_app.nodeCount, c.to);
        EXPECT_EQ(g_app.selectedNode, c.selectedAfter);
        EXPECT_EQ(testshell::Lines(), LinesOf(c.to, "NEW"));
        CloseUsernetForApp();
    }
}

// With --scan a tick reads the header with the records: the new count is
// taken up on the tick that sees it, before a record is read at the old
// layout's offsets, and every line built from the new file on that tick.
TEST_F(HeaderRewriteTest, ScanTakesUpTheNewNodeCountOnTheTickThatSeesIt) {
    for (const Rewrite& c : kRewrites) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " nodes");
        testshell::Reset();
        ASSERT_NO_FATAL_FAILURE(OpenAndPoll(c.from, true));
        ASSERT_EQ(testshell::Lines(), LinesOf(c.from, "OLD"));
        g_app.selectedNode = c.selected;
        RewriteInPlace(c.to);
        ASSERT_EQ(PollNextNode(), 0);
        EXPECT_EQ(g_app.nodeCount, c.to);
        EXPECT_EQ(g_app.selectedNode, c.selectedAfter);
        EXPECT_EQ(testshell::Lines(), LinesOf(c.to, "NEW"));
        CloseUsernetForApp();
    }
}

// A header caught in the middle of its rewrite gives no layout to read the
// records at: with --scan every line keeps its text, shown not current, and
// the file is taken up once its header is whole.
TEST_F(HeaderRewriteTest, ScanBuildsNoLineWhileTheHeaderIsNotValid) {
    ASSERT_NO_FATAL_FAILURE(OpenAndPoll(8, true));
    RewriteInPlace(16, 0);
    for (int tick = 0; tick < 2; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        ASSERT_EQ(PollNextNode(), 0);
        EXPECT_EQ(g_app.nodeCount, 8u);
        EXPECT_EQ(testshell::Lines(), LinesOf(8, "OLD"));
        EXPECT_EQ(testshell::Classes(), std::vector<DisplayClass>(8, DisplayClass::NotCurrent));
    }
    RewriteInPlace(16);
    ASSERT_EQ(PollNextNode(), 0);
    EXPECT_EQ(g_app.nodeCount, 16u);
    EXPECT_EQ(testshell::Lines(), LinesOf(16, "NEW"));
    EXPECT_EQ(testshell::Classes(), std::vector<DisplayClass>(16, DisplayClass::CallerOnLine));
}

TEST_F(HeaderRewriteTest, CommitAfterTheRewriteLandsAtTheNewOffset) {
    ASSERT_NO_FATAL_FAILURE(OpenAndPoll(8));
    ASSERT_TRUE(ReadNodeForEdit(5));  // the dialog open on the old layout
    const Bytes rewritten = RewriteInPlace(16);
    NodeEdits edits;
    edits.name = "edited";
    edits.message = "from the monitor";
    ASSERT_TRUE(CommitNodeEdit(5, edits));
    EXPECT_TRUE(testshell::Shown().empty());
    EXPECT_EQ(g_app.nodeCount, 16u);

    const Bytes after = ReadBytes(path_);
    ASSERT_EQ(after.size(), rewritten.size());
    const std::size_t at = RecordOffset(16, 5);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i >= at && i < at + kRecordSize) continue;
        ASSERT_EQ(after[i], rewritten[i]) << "byte " << i << " outside node 5's record";
    }
    const std::size_t node4 = RecordOffset(16, 4);
    EXPECT_EQ(Bytes(after.begin() + node4, after.begin() + node4 + kRecordSize),
              Bytes(rewritten.begin() + node4, rewritten.begin() + node4 + kRecordSize));
    RecordImage image{};
    std::copy(after.begin() + at, after.begin() + at + kRecordSize, image.begin());
    const NodeRecord written = DecodeNodeRecord(image);
    EXPECT_EQ(FieldText(written.name, sizeof written.name), "EDITED");
    EXPECT_EQ(FieldText(written.message, sizeof written.message), "from the monitor");
}

// A header caught in the middle of its rewrite is not taken up, and the
// commit, which checks the header again under its lock, writes nothing.
TEST_F(HeaderRewriteTest, CommitWritesNothingWhileTheHeaderIsNotValid) {
    ASSERT_NO_FATAL_FAILURE(OpenAndPoll(8));
    ASSERT_TRUE(ReadNodeForEdit(5));
    const Bytes halfway = RewriteInPlace(16, 0);
    NodeEdits edits;
    edits.name = "edited";
    EXPECT_TRUE(CommitNodeEdit(5, edits));
    EXPECT_EQ(testshell::Shown(),
              std::vector<std::string>{"Error updating file!\rERROR Line 1151"});
    EXPECT_EQ(ReadBytes(path_), halfway);
    EXPECT_EQ(g_app.nodeCount, 8u);
}

}  // namespace
