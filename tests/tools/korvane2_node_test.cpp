#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"
#include "usernet/node_action_table.h"

namespace {

using Bytes = std::vector<unsigned char>;

// k counts from 1, so index 1 of the fixture's records is node 2 here. The file must hold the
// whole record, as kRecordSize bytes are copied from its offset.
NodeRecord RecordIn(const Bytes& file, unsigned nodeCount, unsigned k) {
    RecordImage image{};
    const std::size_t offset = RecordOffset(nodeCount, k);
    std::copy(file.begin() + static_cast<long>(offset),
              file.begin() + static_cast<long>(offset + kRecordSize), image.begin());
    return DecodeNodeRecord(image);
}

// Every byte outside node k's record is as it was.
void ExpectOnlyRecordChanged(const Bytes& before, const Bytes& after, unsigned nodeCount,
                             unsigned k) {
    // The loop indexes both images by the same i, so the sizes must agree first. A failed ASSERT
    // here ends just this helper; the calling test goes on.
    ASSERT_EQ(after.size(), before.size());
    const std::size_t offset = RecordOffset(nodeCount, k);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i < offset || i >= offset + kRecordSize) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
}

std::vector<nlohmann::json> TrailLines(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<nlohmann::json> entries;
    for (std::string line; std::getline(lines, line);)
        entries.push_back(nlohmann::json::parse(line));
    return entries;
}

class NodeToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<NodeRecord> records(4, MakeRecord('D', "ANN LEE", "OSLO", "IN A DOOR", "hi"));
        records[1] = MakeRecord('O', "BOB SMITH", "RIGA", "LOGGING ON", "old message");
        records[1].lastUpdate = 3600;
        WriteBytes(path_, UsernetImage(153, 4, records));
    }

    // Puts the program and path_ before the test's options. The messages below are UTF-8 literals
    // and the tool converts from the locale's encoding, so the locale is set to a UTF-8 one.
    ProcessResult Node(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/env", "LC_ALL=C.UTF-8", KORVANE2_NODE_PATH, path_});
        return RunProcess(args);
    }

    // The tool under a file-size limit of limit bytes for every file it writes.
    ProcessResult NodeUnderLimit(std::uint64_t limit, std::vector<std::string> args) {
        const std::string fsize = "--fsize=" + std::to_string(limit) + ":" + std::to_string(limit);
        args.insert(args.begin(), {"/usr/bin/prlimit", fsize, "/usr/bin/env", "LC_ALL=C.UTF-8",
                                   KORVANE2_NODE_PATH, path_});
        return RunProcess(args);
    }

    // Declared before path_, since members are initialised in this order and path_ is built from
    // it.
    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
};

// The cases share one file without a reset, so each starts from the status the last one left, and
// before is read anew in the loop. The expected record is the old one with status and time
// replaced; a change to another field makes the encoded images differ.
TEST_F(NodeToolTest, EachActionWritesOnlyTheStatusOfThatRecord) {
    struct Case {
        std::vector<std::string> args;
        unsigned char status;
    };
    const Case cases[] = {
        {{"--drop-now"}, 'X'}, {{"--drop-after"}, 'W'},  {{"--offline"}, '0'},
        {{"--recycle"}, 'R'},  {{"--status", "G"}, 'G'}, {{"--status", " "}, ' '},
    };
    for (const Case& c : cases) {
        const Bytes before = ReadBytes(path_);
        std::vector<std::string> args = {"--node", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The stamp must fall between these two readings. If midnight comes between them, from may
        // be 86399 and to 1, and the range check is skipped.
        const LONG from = TimeOfDayNow();
        const ProcessResult r = Node(args);
        const LONG to = TimeOfDayNow();
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        const Bytes after = ReadBytes(path_);
        ExpectOnlyRecordChanged(before, after, 4, 2);
        NodeRecord expected = RecordIn(before, 4, 2);
        const NodeRecord written = RecordIn(after, 4, 2);
        expected.status = c.status;
        expected.lastUpdate = written.lastUpdate;  // the time of day of the write
        EXPECT_EQ(EncodeNodeRecord(written), EncodeNodeRecord(expected)) << c.args[0];
        // Stamped with the time of day of the write (midnight may fall between).
        if (from <= to) {
            EXPECT_GE(written.lastUpdate, from);
            EXPECT_LE(written.lastUpdate, to);
        }
    }
}

// Every action of the table the monitor's keys are made from is an option
// here, and sets the status its row names.
TEST_F(NodeToolTest, EveryActionOfTheSharedTableIsAnOptionThatSetsItsStatus) {
    const ProcessResult help = Node({"--help"});
    for (const NodeActionEntry& action : kNodeActions) {
        const std::string option = "--" + std::string(action.option);
        SCOPED_TRACE(option);
        EXPECT_NE(help.out.find(option), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(std::string(action.optionHelp)), std::string::npos) << help.out;
        std::vector<std::string> args = {"--node", "3", option};
        if (action.withMessage) args.push_back("from the table");
        const ProcessResult r = Node(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const NodeRecord written = RecordIn(ReadBytes(path_), 4, 3);
        EXPECT_EQ(written.status, action.status);
        if (action.withMessage) {
            EXPECT_EQ(FieldText(written.message, sizeof written.message), "from the table");
        }
    }
}

TEST_F(NodeToolTest, MessageInTheLocalesEncodingIsStoredInCodePage437) {
    const Bytes before = ReadBytes(path_);
    const ProcessResult r = Node({"--node", "2", "--message", "Gr\u00FC\u00DFe, back \u00BD h"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes after = ReadBytes(path_);
    ExpectOnlyRecordChanged(before, after, 4, 2);
    const NodeRecord written = RecordIn(after, 4, 2);
    EXPECT_EQ(written.status, 'M');
    // The u-umlaut is stored as 0x81, the sharp s as 0xE1 and the one-half sign as 0xAB. The
    // literal is split because a hex escape takes in every hex digit after it, and the e that
    // follows is one.
    EXPECT_EQ(FieldText(written.message, sizeof written.message),
              "Gr\x81\xE1"
              "e, back \xAB h");
    EXPECT_EQ(FieldText(written.name, sizeof written.name), "BOB SMITH");  // not capitalised
}

// The exit status tells the cause: 3 for a node the file does not have, 2 for a file of another
// kind, 1 for one that cannot be opened or read, 64 for a bad command line or value. No case may
// write, so one reading of the file serves for all.
TEST_F(NodeToolTest, RefusalsHaveTheirExitStatusAndWriteNothing) {
    WriteBytes(dir_.File("passwd"), {'r', 'o', 'o', 't', ':', 'x', ':', '0', ':', '0', '\n'});
    std::filesystem::create_directory(dir_.File("folder"));
    struct Case {
        std::vector<std::string> args;  // after the file, when file is empty
        std::string file;
        int exit;
    };
    const Case cases[] = {
        {{"--node", "5", "--offline"}, "", 3},
        {{"--node", "0", "--offline"}, "", 3},
        {{"--node", "1", "--offline"}, dir_.File("passwd"), 2},
        {{"--node", "1", "--offline"}, dir_.File("missing"), 1},
        {{"--node", "1", "--offline"}, dir_.File("folder"), 1},
        {{"--node", "1"}, "", 64},
        {{"--node", "1", "--offline", "--recycle"}, "", 64},
        {{"--node", "1", "--status", "I"}, "", 64},
        {{"--node", "1", "--status", "XX"}, "", 64},
        {{"--node", "1", "--message", std::string(80, 'm')}, "", 64},
        {{"--node", "1", "--message", "\u20AC"}, "", 64},  // no euro sign in code page 437
    };
    const Bytes before = ReadBytes(path_);
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=C.UTF-8", KORVANE2_NODE_PATH,
                                         c.file.empty() ? path_ : c.file};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, c.exit) << argv[3] << " " << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err, "") << c.args.back();
        EXPECT_EQ(ReadBytes(path_), before) << c.args.back();
    }
}

TEST_F(NodeToolTest, DryRunPrintsTheRecordAndWritesNothing) {
    const Bytes before = ReadBytes(path_);
    const ProcessResult r = Node({"--node", "2", "--message", "Back soon", "--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(path_), before);
    const std::string offset = std::to_string(RecordOffset(4, 2));
    EXPECT_NE(r.out.find("node 2 at offset " + offset + ", 189 bytes\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("status: M (Rcvd Brdcst Msg)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("name: BOB SMITH\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("message: Back soon\n"), std::string::npos) << r.out;
}

// Both runs name the same trail file, so the second must add its line after the first's. An entry
// gives old and new values just for what changed: node 3's message goes from the fixture's hi to
// the new text, in UTF-8, and its unchanged name is absent.
TEST_F(NodeToolTest, TrailFileHasOneLinePerWriteWithOldAndNew) {
    const std::string trail = dir_.File("trail.json");
    ASSERT_EQ(Node({"--node", "2", "--drop-now", "--trail", trail}).exitCode, 0);
    ASSERT_EQ(Node({"--node", "3", "--message", "Gr\u00FC\u00DF", "--trail", trail}).exitCode, 0);
    const Bytes bytes = ReadBytes(trail);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<nlohmann::json> entries;
    for (std::string line; std::getline(lines, line);)
        entries.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["node"], 2);
    EXPECT_EQ(entries[0]["kind"], "action");
    EXPECT_EQ(entries[0]["result"], "written");
    EXPECT_EQ(entries[0]["program"], "korvane2-node");
    EXPECT_EQ(entries[0]["file"], path_);
    EXPECT_EQ(entries[0]["uid"], static_cast<int>(::getuid()));
    EXPECT_TRUE(entries[0]["user"].is_string());
    EXPECT_EQ(entries[0]["changes"]["status"], (nlohmann::json{{"old", "O"}, {"new", "X"}}));
    EXPECT_EQ(entries[0]["changes"]["last_update"]["old"], 3600);
    EXPECT_EQ(entries[1]["changes"]["message"],
              (nlohmann::json{{"old", "hi"}, {"new", "Gr\u00FC\u00DF"}}));
    EXPECT_FALSE(entries[1]["changes"].contains("name"));
}

// A node that holds its record locked for 12 s: the tool waits the ten
// seconds, gives up with its exit status and writes nothing.
TEST_F(NodeToolTest, RecordHeldPastTheWaitIsLeftAlone) {
    BackgroundProcess holder({USERNET_SIM_PATH, "lock", path_, "--node", "2", "--seconds", "12"});
    // The holder prints this line once it has the lock; without waiting for it the tool could
    // reach the record first.
    ASSERT_EQ(holder.ReadLine(10000), std::optional<std::string>("locked node 2"));
    const Bytes before = ReadBytes(path_);
    const ProcessResult r = Node({"--node", "2", "--drop-now"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(holder.Wait(), 0);
}

// A node holding its record half-written (the new name in, the rest to
// come): the tool never writes that mix back. Held past the wait it writes
// nothing; let go within it, the action lands on the whole record the node
// finished.
TEST_F(NodeToolTest, HalfWrittenRecordIsNeverWrittenBack) {
    for (const char* seconds : {"12", "2"}) {
        // The first round leaves the holder's name and message in node 2, so the file is written
        // afresh.
        SetUp();
        BackgroundProcess holder({USERNET_SIM_PATH, "lock", path_, "--node", "2", "--seconds",
                                  seconds, "--half-written", "NEW NAME"});
        ASSERT_EQ(holder.ReadLine(10000), std::optional<std::string>("locked node 2"));
        const ProcessResult r = Node({"--node", "2", "--drop-now"});
        // The file is read only after the holder has ended: in the 12-second round the tool gives
        // up first, while the record is still half-written.
        EXPECT_EQ(holder.Wait(), 0);
        const NodeRecord after = RecordIn(ReadBytes(path_), 4, 2);
        EXPECT_EQ(FieldText(after.name, sizeof after.name), "NEW NAME") << seconds;
        EXPECT_EQ(FieldText(after.message, sizeof after.message), "finished") << seconds;
        // Name and message come from the holder in both rounds; the status shows whether the tool
        // wrote as well, staying O from SetUp or becoming X.
        if (std::string(seconds) == "12") {
            EXPECT_EQ(r.exitCode, 4) << r.err;
            EXPECT_EQ(after.status, 'O');
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(after.status, 'X');
        }
    }
}

}  // namespace

namespace {

// A file-size limit inside node 2's record (it spans bytes 197 to 385): the
// status byte may go in, the message may not. The tool neither dies half-way
// (SIGXFSZ) nor leaves a record of new status and old message: the bytes that
// went in are put back, it says so, exit status 5.
TEST_F(NodeToolTest, WriteCutShortByTheFileSizeLimitPutsTheOldRecordBack) {
    const std::uint64_t offset = RecordOffset(4, 2);
    const Bytes before = ReadBytes(path_);
    const ProcessResult r = NodeUnderLimit(offset + 100, {"--node", "2", "--message", "new text"});
    EXPECT_EQ(r.exitCode, 5) << "(-1: killed by a signal) " << r.err;
    EXPECT_NE(r.err.find("node 2: the write stopped short; the record's old bytes were put back, "
                         "nothing written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(path_), before);
}

// The record is written well under the limit, but the trail file is at it:
// the record stays written and is reported so, the trail's failure is told on
// standard error, with an exit status of its own (6), not by SIGXFSZ.
TEST_F(NodeToolTest, TrailFilePastTheFileSizeLimitIsToldAndTheRecordStaysWritten) {
    const std::string trail = dir_.File("trail.json");
    const std::string filler = "{\"filler\":true}\n";
    std::string text;
    while (text.size() < 8192) text += filler;
    WriteBytes(trail, Bytes(text.begin(), text.end()));
    const ProcessResult r =
        NodeUnderLimit(text.size(), {"--node", "2", "--drop-now", "--trail", trail});
    EXPECT_EQ(r.exitCode, 6) << "(-1: killed by a signal) " << r.err;
    EXPECT_NE(r.err.find(path_ + ": node 2 written, but the trail file " + trail +
                         " could not take its line: File too large"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(RecordIn(ReadBytes(path_), 4, 2).status, 'X');
    EXPECT_EQ(ReadBytes(trail).size(), text.size());
}

// A trail that is a FIFO, with no reader or with one that never reads, or a
// device: refused at once with the reason, nothing written; never a wait in
// open() or in a write, never SIGPIPE.
TEST_F(NodeToolTest, TrailThatIsNoRegularFileIsRefused) {
    const std::string fifo = dir_.File("trail.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Bytes before = ReadBytes(path_);
    struct Case {
        const char* what;
        std::string trail;
        bool reader;  // a reader that holds the FIFO open and never reads
    };
    const Case cases[] = {
        {"FIFO, no reader", fifo, false},
        {"FIFO, a reader that never reads", fifo, true},
        {"a device", "/dev/full", false},
    };
    for (const Case& c : cases) {
        const int reader = c.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        if (c.reader) {
            ASSERT_GE(reader, 0);
        }
        const ProcessResult r = RunProcess({"/usr/bin/timeout", "20", KORVANE2_NODE_PATH, path_,
                                            "--node", "2", "--drop-now", "--trail", c.trail});
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(r.exitCode, 64) << c.what << " (124: it waited) " << r.err;
        EXPECT_EQ(r.err, "korvane2-node: " + c.trail + ": not a regular file\n") << c.what;
        EXPECT_EQ(ReadBytes(path_), before) << c.what;
    }
}

// Every attempt gets its trail line, the refused ones too: no such node, not
// a usernet file, a file that cannot be opened, no write access.
TEST_F(NodeToolTest, RefusedAttemptsGetTheirTrailLine) {
    const std::string trail = dir_.File("trail.json");
    WriteBytes(dir_.File("passwd"), {'r', 'o', 'o', 't', ':', 'x', ':', '0', ':', '0', '\n'});
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    WriteBytes(trail, {});
    ASSERT_EQ(::chmod(trail.c_str(), 0666), 0);
    struct Case {
        std::vector<std::string> prefix;  // before the program
        std::string file;
        std::string node;
        int exit;
        std::string error;
    };
    const Case cases[] = {
        {{}, path_, "5", 3, "no node 5 (the file has 4)"},
        {{},
         dir_.File("passwd"),
         "1",
         2,
         "not a usernet file: version 28530 is outside 150 to 155"},
        {{}, dir_.File("missing"), "1", 1, "cannot open the file: No such file or directory"},
        {{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
         path_,
         "2",
         1,
         "cannot open the file: Permission denied"},
    };
    const Bytes before = ReadBytes(path_);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<std::string> argv = c.prefix;
        argv.insert(argv.end(),
                    {KORVANE2_NODE_PATH, c.file, "--node", c.node, "--offline", "--trail", trail});
        const ProcessResult r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, c.exit) << c.error << ": " << r.err;
        const std::vector<nlohmann::json> lines = TrailLines(trail);
        ASSERT_EQ(lines.size(), i + 1) << c.error;
        EXPECT_EQ(lines[i]["result"], "failed") << lines[i];
        EXPECT_EQ(lines[i]["error"], c.error) << lines[i];
        EXPECT_EQ(lines[i]["file"], c.file) << lines[i];
        EXPECT_EQ(lines[i]["node"], std::stoi(c.node)) << lines[i];
        EXPECT_EQ(lines[i]["changes"], nlohmann::json::object()) << lines[i];
    }
    EXPECT_EQ(ReadBytes(path_), before);
}

// Where the system log cannot be reached and no trail file is given, the
// write is recorded nowhere: the tool says so at start, and still writes.
// With a trail file it has somewhere to record it and says nothing.
TEST_F(NodeToolTest, NoSystemLogAndNoTrailFileIsSaid) {
    const std::vector<std::string> noLog = {
        "/usr/bin/unshare", "-m",  "--propagation", "private", "/bin/bash", WITHOUT_SYSLOG_PATH,
        KORVANE2_NODE_PATH, path_, "--node",        "2"};
    std::vector<std::string> argv = noLog;
    argv.push_back("--drop-now");
    ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "korvane2-node: the system log cannot be reached and no --trail FILE is given: this "
              "write is recorded nowhere\n");
    EXPECT_EQ(RecordIn(ReadBytes(path_), 4, 2).status, 'X');

    argv = noLog;
    argv.insert(argv.end(), {"--offline", "--trail", dir_.File("trail.json")});
    r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(TrailLines(dir_.File("trail.json")).size(), 1u);
}

}  // namespace
