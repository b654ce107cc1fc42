/*
 * Runs the built korvane2-status program as a child process and compares its exit code, stdout and
 * stderr with literal expectations. Before each test SetUp writes a four-node usernet file from
 * kFixture into a temporary directory. kLines holds the text expected for those same records, so
 * the two tables must be changed together. The exit codes tell the outcomes apart: 1 for a file
 * that is missing or short or a report that cannot be written, 2 for a bad version, header or node
 * number, 3 for a record held half-written, 4 when --stale lists a node, 64 for a usage error.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/doscalls.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

// Index i is node i + 1. The four records cover a full one, one with empty operation and message,
// one that is empty throughout, and one with an unknown status and control bytes in its texts.
const std::vector<NodeRecord> kFixture = [] {
    std::vector<NodeRecord> records = {
        MakeRecord('A', "ANN LEE", "OSLO", "Reading mail", "brb"),
        MakeRecord('D', "JOHN SMITH", "DENVER CO", "", ""),
        MakeRecord('0', "", "", "", ""),
        MakeRecord('I', "\x1b[31mRED\x07\x7f", "M\x81nchen", "", "line\nbreak"),
    };
    records[1].mailWaiting = 1;
    // 3600 + 120 + 5 is 3725 seconds, which the JSON test expects back both as that number and as
    // 01:02:05.
    records[1].lastUpdate = 1 * 3600 + 2 * 60 + 5;
    // 90000 seconds is more than a day. The JSON test expects 25:00:00, so the hours must not wrap
    // at 24.
    records[3].lastUpdate = 25 * 3600;
    return records;
}();

// An empty operation or message is replaced by a fixed phrase, while an empty name or city stays
// empty and leaves the bare commas of node 3. The status 'I' has no text of its own and is shown
// by its decimal value, 73.
const char* const kLines[] = {
    "Node 1: Available (Chat), ANN LEE, OSLO, Reading mail, brb\n",
    "Node 2: In DOOR, JOHN SMITH, DENVER CO, No Operation Logged, No Message\n",
    "Node 3: Node Offline, , , No Operation Logged, No Message\n",
    // Control bytes come out as their code page 437 glyphs, 0x81 as u-umlaut.
    "Node 4: Unknown Flag 73, \u2190[31mRED\u2022\u2302, M\u00FCnchen, No Operation Logged, "
    "line\u25D9break\n",
};

class StatusToolTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteBytes(path_, UsernetImage(153, 4, kFixture)); }

    ProcessResult Status(std::vector<std::string> args) {
        args.insert(args.begin(), KORVANE2_STATUS_PATH);
        return RunProcess(args);
    }

    // Must stay declared before path_, whose initialiser calls dir_.File: members are initialised
    // in the order of their declaration.
    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
};

TEST_F(StatusToolTest, PrintsEveryLineAsTheMonitorShowsIt) {
    const ProcessResult r = Status({path_});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string(kLines[0]) + kLines[1] + kLines[2] + kLines[3]);
    EXPECT_EQ(r.err, "");
    // No raw control byte may reach the terminal apart from the newline that ends a line. The cast
    // matters: the glyphs are UTF-8 bytes of 0x80 and up, which a signed char would turn negative,
    // so that they would fail the test against 0x20.
    for (char c : r.out) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << int(byte);
    }
}

TEST_F(StatusToolTest, NodeOptionPrintsThatNodeOrRefusesOneOutOfRange) {
    struct Case {
        std::string k;
        int exit;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"1", 0, kLines[0], ""},
        {"4", 0, kLines[3], ""},
        {"0", 2, "", "node 0 is out of range (the file has 4 nodes)"},
        {"5", 2, "", "node 5 is out of range (the file has 4 nodes)"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = Status({"--node", c.k, path_});
        EXPECT_EQ(r.exitCode, c.exit) << c.k;
        EXPECT_EQ(r.out, c.out) << c.k;
        // Stderr is compared just for the refused numbers; 0 and 5 lie on either side of the valid
        // range 1 to 4.
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, "korvane2-status: " + path_ + ": " + c.err + "\n") << c.k;
        }
    }
}

TEST_F(StatusToolTest, JsonHoldsEveryField) {
    const ProcessResult r = Status({"--json", path_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json nodes = nlohmann::json::parse(r.out);
    ASSERT_EQ(nodes.size(), 4u);
    // Compared as a whole object, so a key added to or dropped from the tool's output fails here.
    // The operation and message are the empty strings of the record, not the phrases that the text
    // lines put in their place.
    const nlohmann::json expected2 = {
        {"node", 2},
        {"status", "D"},
        {"status_text", "In DOOR"},
        {"name", "JOHN SMITH"},
        {"city", "DENVER CO"},
        {"operation", ""},
        {"message", ""},
        {"mail_waiting", true},
        {"last_update", 3725},
        {"last_update_text", "01:02:05"},
    };
    EXPECT_EQ(nodes[1], expected2);
    EXPECT_EQ(nodes[3]["status"], "I");
    EXPECT_EQ(nodes[3]["name"], "\u2190[31mRED\u2022\u2302");
    EXPECT_EQ(nodes[3]["last_update_text"], "25:00:00");
    EXPECT_EQ(nodes[0]["mail_waiting"], false);

    // With --node the output is still an array, now of one element, so node 3 is found at index 0.
    const ProcessResult one = Status({"--json", "--node", "3", path_});
    EXPECT_EQ(nlohmann::json::parse(one.out)[0]["status_text"], "Node Offline");
}

TEST_F(StatusToolTest, BadFilesAreNamedWithTheirReason) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;  // empty with create false: no file
        bool create;
        int exit;
        std::string out;
        std::string err;
    };
    std::vector<unsigned char> shortFile = UsernetImage(153, 4, kFixture);
    // A record takes 189 bytes. Removing 189 + 10 leaves nodes 1 and 2 whole and 179 bytes of node
    // 3, hence two printed lines and two records reported missing.
    shortFile.resize(shortFile.size() - 189 - 10);  // node 3 cut short, node 4 gone
    // Versions 149 and 156 lie one step outside the accepted range. The four-byte file starts with
    // 0x96, which is 150, so it is refused for its length and not for its version. The short file
    // is the one case that still prints something: the whole records come out before the failure
    // is reported.
    const Case cases[] = {
        {"missing", {}, false, 1, "", "No such file or directory"},
        {"version 156", UsernetImage(156, 4, kFixture), true, 2, "",
         "not a usernet file: version 156 is outside 150 to 155"},
        {"version 149", UsernetImage(149, 4, kFixture), true, 2, "",
         "not a usernet file: version 149 is outside 150 to 155"},
        {"four bytes",
         {0x96, 0, 4, 0},
         true,
         2,
         "",
         "not a usernet file: cannot read the usernet header (the file has 4 bytes, the header "
         "is 6)"},
        {"short", shortFile, true, 1, std::string(kLines[0]) + kLines[1],
         "2 of 4 node records are missing (the file is shorter than its header says)"},
    };
    for (const auto& c : cases) {
        // Each case gets a file name of its own, so no file left by another case can stand in for
        // the missing one.
        const std::string path = dir_.File(std::string(c.what) + ".dat");
        if (c.create) WriteBytes(path, c.bytes);
        const ProcessResult r = Status({path});
        EXPECT_EQ(r.exitCode, c.exit) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "korvane2-status: " + path + ": " + c.err + "\n") << c.what;
    }
}

TEST_F(StatusToolTest, ReportThatCannotBeWrittenIsAFailure) {
    // Writes to /dev/full fail with "No space left on device". The shell is needed for the
    // redirection alone; the two paths reach it as $0 and $1, so they need no quoting inside the
    // command, and exec puts the tool in the shell's place.
    const ProcessResult r =
        RunProcess({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", KORVANE2_STATUS_PATH, path_});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write the report: No space left on device"), std::string::npos)
        << r.err;
}

TEST_F(StatusToolTest, UsageHelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string text;  // in stdout (0), or the whole of stderr (64)
    };
    // A usage error is one line and where to look, not the whole help.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: korvane2-status"},
        {{"--version"}, 0, "korvane2-status 1.12"},
        {{}, 64, "korvane2-status: FILE is required. Try '--help'.\n"},
        {{"--bogus", path_}, 64, "korvane2-status: unknown option '--bogus'. Try '--help'.\n"},
        {{"--node", "x", path_},
         64,
         "korvane2-status: --node: \"x\" is not a number in decimal digits. Try '--help'.\n"},
        {{path_, path_},
         64,
         "korvane2-status: unexpected argument '" + path_ + "'. Try '--help'.\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = Status(c.args);
        EXPECT_EQ(r.exitCode, c.exit);
        // Help and version text are searched for a fragment, so the rest may change freely. A
        // usage error must match stderr to the last character.
        if (c.exit == 0) {
            EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.err, c.text);
        }
    }
}

// A node that holds record 2 half-written under its lock: the one-shot waits
// its second, then prints the other lines, leaves node 2's out and says so;
// once the node has finished, the whole new record is printed.
TEST_F(StatusToolTest, RecordHeldHalfWrittenIsLeftOutAndNamed) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "lines");
        // Written anew for each pass, because the first pass ends with NEW NAME stored in node 2.
        WriteBytes(path_, UsernetImage(153, 4, kFixture));
        BackgroundProcess node({USERNET_SIM_PATH, "lock", path_, "--node", "2", "--seconds", "60",
                                "--half-written", "NEW NAME"});
        // Waiting for this line makes sure the lock is held before the tool starts. The 60 seconds
        // asked for are meant to outlast the check; SIGTERM ends the hold sooner.
        ASSERT_EQ(node.ReadLine(20000), "locked node 2");
        const ProcessResult held = json ? Status({"--json", path_}) : Status({path_});
        EXPECT_EQ(held.exitCode, 3);
        // Neither the new name nor the old one may appear: a record caught in mid-write is dropped
        // whole and not shown in part.
        EXPECT_EQ(held.out.find("NEW NAME"), std::string::npos) << held.out;
        EXPECT_EQ(held.out.find("JOHN SMITH"), std::string::npos) << held.out;
        EXPECT_NE(held.err.find(path_ + ": node 2 was held half-written"), std::string::npos)
            << held.err;
        if (json) {
            const auto nodes = nlohmann::json::parse(held.out);
            ASSERT_EQ(nodes.size(), 3u);
            // Node 2 is left out of the array, so from there on an index no longer equals the node
            // number minus one.
            EXPECT_EQ(nodes[1]["node"], 3);
        } else {
            EXPECT_EQ(held.out, std::string(kLines[0]) + kLines[2] + kLines[3]);
        }
        node.Signal(SIGTERM);  // the node finishes its write and lets go
        EXPECT_EQ(node.Wait(), 0);
        const ProcessResult done = Status({"--node", "2", path_});
        EXPECT_EQ(done.exitCode, 0) << done.err;
        EXPECT_EQ(done.out,
                  "Node 2: In DOOR, NEW NAME, DENVER CO, No Operation Logged, finished\n");
    }
}

// Under strace: the file opened read-only and never written to, write-locked
// or changed under its path in any way; the one lock the tool takes is the
// reader's shared lock on the records for their read, let go after it.
TEST_F(StatusToolTest, NeverWritesAndLocksOnlyToReadShared) {
    ASSERT_TRUE(StraceWorks()) << "strace cannot trace here (scripts/deps installs it)";
    const std::string log = dir_.File("trace.log");
    std::vector<std::string> command = StraceCommand(log);
    // LeakSanitizer cannot run under ptrace; the sanitizer build keeps the rest.
    command.insert(command.end(),
                   {"-E", "ASAN_OPTIONS=detect_leaks=0", KORVANE2_STATUS_PATH, path_});
    const ProcessResult r = RunProcess(command);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ReadOnlyTrace trace = AnalyseReadOnlyTrace(ReadSyscallTrace(log), path_);
    EXPECT_GT(trace.opens, 0u);
    EXPECT_GT(trace.reads, 0u);
    EXPECT_EQ(trace.problems, std::vector<std::string>{});
    for (const std::string& lock : trace.locks) {
        EXPECT_TRUE(lock == "F_OFD_SETLK F_RDLCK" || lock == "F_OFD_SETLK F_UNLCK") << lock;
    }
    // Two entries for a file of four records mean one lock over the whole range; a lock and a
    // release for each record would give eight.
    EXPECT_EQ(trace.locks.size(), 2u) << "one shared lock over the records and its release";
}

}  // namespace

namespace {

// Seconds of the local day, minutes before now, by the real clock the tool reads.
LONG MinutesAgo(int minutes) {
    DATETIME now{};
    EXPECT_EQ(DosGetDateTime(&now), NO_ERROR);
    const LONG day = 86400;
    return ((now.hours * 3600 + now.minutes * 60 + now.seconds - minutes * 60) % day + day) % day;
}

}  // namespace

TEST_F(StatusToolTest, StaleListsTheNodesWithACallerOlderThanTheMinutes) {
    std::vector<NodeRecord> records = {
        MakeRecord('D', "ANN", "OSLO", "", ""), MakeRecord('T', "BOB", "RIGA", "", ""),
        MakeRecord(' ', "", "", "", ""), MakeRecord('C', "CY", "BERN", "", ""),
        // A page calls for the sysop by its own look however old: never listed.
        MakeRecord('P', "DAN", "LYON", "", "")};
    // Ages in minutes for nodes 1 to 5. At --stale 30 nodes 1 and 4 are listed, and at 35 node 4
    // alone. At 45 nobody is, though nodes 3 and 5 are older: node 3 has no caller and node 5 is
    // paging. Node 2 at 29 minutes leaves the test a minute to run before its age reaches 30.
    const int ages[] = {31, 29, 120, 40, 50};
    for (std::size_t i = 0; i < records.size(); ++i) records[i].lastUpdate = MinutesAgo(ages[i]);
    WriteBytes(path_, UsernetImage(152, 5, records));
    const std::string hung1 = "Node 1: In DOOR, ANN, OSLO, No Operation Logged, No Message\n";
    const std::string hung4 = "Node 4: SysOp Chat, CY, BERN, No Operation Logged, No Message\n";
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string out;
    };
    const Case cases[] = {
        {{"--stale", "30"}, 4, hung1 + hung4},
        {{"--stale", "35"}, 4, hung4},
        {{"--stale", "45"}, 0, ""},
        {{"--stale", "30", "--node", "2"}, 0, ""},
        {{"--stale", "30", "--node", "4"}, 4, hung4},
        {{"--stale", "30", "--node", "5"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(path_);
        const ProcessResult r = Status(args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args[1] << " " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.err, "");
    }
    const ProcessResult json = Status({"--stale", "30", "--json", path_});
    EXPECT_EQ(json.exitCode, 4);
    const nlohmann::json nodes = nlohmann::json::parse(json.out);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]["node"], 1);
    EXPECT_EQ(nodes[1]["node"], 4);
    // Nothing hung: an empty array, for a script's jq.
    EXPECT_EQ(nlohmann::json::parse(Status({"--stale", "45", "--json", path_}).out).size(), 0u);
    // 1441 is one more than the minutes in a day, and a record that holds a time of day cannot
    // tell an age beyond that.
    for (const char* bad : {"0", "1441", "x"}) {
        EXPECT_EQ(Status({"--stale", bad, path_}).exitCode, 64) << bad;
    }
    EXPECT_EQ(Status({"--stale", "30", "--follow", path_}).exitCode, 64);
}
