// The tools' command lines as a sysop expects them: node numbers in decimal
// whatever they look like, a usage error in one line that names the problem
// and points to --help, and the exit statuses in --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Large enough that 010 and 011 exist both as decimal (10, 11) and as octal (8, 9), so a misread
// number would land on a real record and show up there.
constexpr unsigned kNodes = 12;

// Gives a test its own temporary directory holding a usernet file of kNodes records and a small
// text file that is not one. The tools run as separate processes on these, and the tests judge
// them by exit status, output and the bytes left on disk.
class ToolCommandLineTest : public ::testing::Test {
  protected:
    // The records start out alike with status 'D', so a record that a tool touched stands out by
    // its status alone.
    void SetUp() override {
        WriteBytes(path_, UsernetImage(
                              153, kNodes,
                              std::vector<NodeRecord>(kNodes, MakeRecord('D', "ANN", "", "", ""))));
        // One line in the form of a passwd file, "root:x:0:0::/" and a line end, 14 bytes in all:
        // readable, but not in the usernet format.
        WriteBytes(passwd_,
                   {'r', 'o', 'o', 't', ':', 'x', ':', '0', ':', '0', ':', ':', '/', '\n'});
    }

    // Takes args by value because it puts the launcher in front of them. env replaces itself with
    // the program, so the exit code returned is the tool's own.
    static ProcessResult Run(const char* program, std::vector<std::string> args) {
        // A fixed UTF-8 locale keeps the messages independent of the machine's settings; one case
        // below passes a non-ASCII digit and expects it quoted back.
        args.insert(args.begin(), {"/usr/bin/env", "LC_ALL=C.UTF-8", program});
        return RunProcess(args);
    }

    // Reads the file afresh on every call, so it sees what the last tool run left. Nodes count
    // from 1, and the status is the first byte of a node's record; at() throws if the file is too
    // short to hold it.
    unsigned char StatusOf(unsigned k) const {
        return ReadBytes(path_).at(RecordOffset(kNodes, k));
    }

    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both call dir_.File().
    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
    std::string passwd_ = dir_.File("passwd");
};

// "010" is node 10 for every tool that takes a node, not node 8 (octal);
// "0x0a" and the like are refused with the reason, and nothing is written.
TEST_F(ToolCommandLineTest, NodeNumbersAreDecimal) {
    ProcessResult r = Run(KORVANE2_NODE_PATH, {path_, "--node", "010", "--offline"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(StatusOf(10), '0');
    // 010 read as octal would be 8, so this node must still have its initial status.
    EXPECT_EQ(StatusOf(8), 'D');

    r = Run(USERNET_SIM_PATH, {"set", path_, "--node", "011", "--status", "G"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(StatusOf(11), 'G');
    EXPECT_EQ(StatusOf(9), 'D');

    // Relies on the first step above, which set node 10 offline.
    r = Run(KORVANE2_STATUS_PATH, {"--node", "010", path_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(r.out.rfind("Node 10: Node Offline", 0), 0u) << r.out;

    // Taken after the two accepted writes, so the comparison at the end covers just the refused
    // commands.
    const Bytes before = ReadBytes(path_);
    struct Case {
        const char* program;
        std::vector<std::string> args;  // the node number goes after them
    };
    // Apart from the missing number these command lines are complete, which leaves the number as
    // the one thing to refuse.
    const Case tools[] = {
        {KORVANE2_NODE_PATH, {path_, "--offline", "--node"}},
        {KORVANE2_STATUS_PATH, {path_, "--node"}},
        {USERNET_SIM_PATH, {"set", path_, "--status", "X", "--node"}},
        {USERNET_SIM_PATH, {"lock", path_, "--seconds", "0", "--node"}},
        {USERNET_SIM_PATH, {"run", path_, "--seconds", "0.001", "--node"}},
    };
    for (const Case& tool : tools) {
        // Hex, binary, exponent, signs, blanks and a non-ASCII digit three. A lenient parser would
        // turn 0x0a or 1e1 into 10 and " 3" into 3, all nodes that exist here, so the refusal has
        // to come from the spelling and not from the range.
        for (const std::string number : {"0x0a", "0b1", "1e1", "+3", "-1", " 3", "3 ", "\u0663"}) {
            std::vector<std::string> args = tool.args;
            args.push_back(number);
            r = Run(tool.program, args);
            EXPECT_EQ(r.exitCode, 64) << tool.program << " " << number << ": " << r.err;
            // The number is quoted exactly as given, blanks included.
            EXPECT_NE(r.err.find("--node: \"" + number + "\" is not a number in decimal digits"),
                      std::string::npos)
                << tool.program << " " << number << ": " << r.err;
        }
    }
    EXPECT_EQ(ReadBytes(path_), before);
}

// Every usage error is one line on standard error that names the problem
// and ends "Try '--help'.", with exit status 64: an unknown option alone
// (not beside what it made the parser miss), never the whole help.
TEST_F(ToolCommandLineTest, UsageErrorsAreOneLineNamingTheProblem) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string line;  // without "Try '--help'." and the line end
    };
    const std::string node = "korvane2-node: ";
    const std::string status = "korvane2-status: ";
    // Several cases hold more than one mistake, to pin which is reported: with "--nodes 3
    // --offline" there is also no node given, yet just the unknown option is named. Options appear
    // without their value ('--bogus' for --bogus=1) and by their long name (--node for -n).
    const Case cases[] = {
        {KORVANE2_NODE_PATH,
         {path_, "--nodes", "3", "--offline"},
         node + "unknown option '--nodes'."},
        {KORVANE2_NODE_PATH, {"--nodes", "3", "F"}, node + "unknown option '--nodes'."},
        {KORVANE2_NODE_PATH,
         {path_, "--node=2", "--offline", "--bogus=1"},
         node + "unknown option '--bogus'."},
        {KORVANE2_NODE_PATH,
         {path_, "--offline"},
         node + "no node given: --node K (again for more) or --class CLASS."},
        {KORVANE2_NODE_PATH, {path_, "--offline", "--class"}, node + "--class wants a value."},
        {KORVANE2_NODE_PATH, {path_, "--offline", "-n"}, node + "--node wants a value."},
        {KORVANE2_NODE_PATH,
         {path_, "-n", "1"},
         node + "no action given: one of --drop-now, --drop-after, --offline, --recycle, "
                "--message, --status."},
        {KORVANE2_NODE_PATH,
         {path_, "-n", "1", "--offline", "--recycle"},
         node + "one action at a time: one of --drop-now, --drop-after, --offline, --recycle, "
                "--message, --status."},
        {KORVANE2_NODE_PATH,
         {path_, "-n", "1", "-s", "I"},
         node + "--status takes one of the codes Node Edit sets: ' ' 0 A B C D E F G H L M N O P "
                "R S T U W X."},
        {KORVANE2_NODE_PATH,
         {path_, "-n", "1", "--offline", "extra"},
         node + "unexpected argument 'extra'."},
        {KORVANE2_STATUS_PATH, {"--nodes", "3", "F"}, status + "unknown option '--nodes'."},
        {KORVANE2_STATUS_PATH, {}, status + "FILE is required."},
        {KORVANE2_STATUS_PATH,
         {"--interval", "5", path_},
         status + "--interval: only with --follow."},
        {KORVANE2_STATUS_PATH, {"-f", "-n", "2", path_}, status + "--node: not with --follow."},
        {USERNET_SIM_PATH,
         {},
         "usernet-sim: no command given: one of create, set, lock, run, "
         "check, settings."},
        {USERNET_SIM_PATH,
         {"bogus", path_},
         "usernet-sim: unknown command 'bogus' (create, set, lock, run, check, settings)."},
        {USERNET_SIM_PATH, {"--bogus"}, "usernet-sim: unknown option '--bogus'."},
        {USERNET_SIM_PATH,
         {"set", path_, "--nodes", "3"},
         "usernet-sim set: unknown option '--nodes'."},
        {USERNET_SIM_PATH, {"create", path_}, "usernet-sim create: --nodes is required."},
        {USERNET_SIM_PATH, {"lock", path_, "-n", "2"}, "usernet-sim lock: --seconds is required."},
        {KORVANE2_EXPORT_PATH,
         {"--nodes", "3", path_},
         "korvane2-export: unknown option '--nodes'."},
        {KORVANE2_EXPORT_PATH,
         {path_},
         "korvane2-export: no output asked for: give at least one of --textfile, --listen, "
         "--mqtt, --history, --on-page."},
    };
    const Bytes before = ReadBytes(path_);
    for (const Case& c : cases) {
        const ProcessResult r = Run(c.program, c.args);
        // Built for the failure messages, to tell apart cases that share a program.
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        EXPECT_EQ(r.exitCode, 64) << c.program << shown;
        // Compares the whole of standard error, so a second line or the help text would fail the
        // case.
        EXPECT_EQ(r.err, c.line + " Try '--help'.\n") << c.program << shown;
        EXPECT_EQ(r.out, "") << c.program << shown;
    }
    // Many cases name the real file, and some are complete but for one mistake; none may have
    // written before refusing.
    EXPECT_EQ(ReadBytes(path_), before);
}

// A file that is no usernet file says so first, in plain words.
TEST_F(ToolCommandLineTest, FileThatIsNoUsernetFileIsCalledThat) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int exit;
    };
    // The trail path lies in the temporary directory, so anything written there goes away with the
    // fixture's other files.
    const Case cases[] = {
        {KORVANE2_NODE_PATH, {passwd_, "-n", "1", "--offline", "--trail", dir_.File("t.json")}, 2},
        {KORVANE2_STATUS_PATH, {passwd_}, 2},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Run(c.program, c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.program;
        // Stops at the colon: the detail that follows it is left open.
        EXPECT_NE(r.err.find(passwd_ + ": not a usernet file: "), std::string::npos)
            << c.program << ": " << r.err;
    }
}

// --help ends with the exit statuses, for every tool.
TEST_F(ToolCommandLineTest, HelpListsTheExitStatuses) {
    for (const char* program :
         {KORVANE2_NODE_PATH, KORVANE2_STATUS_PATH, USERNET_SIM_PATH, KORVANE2_EXPORT_PATH}) {
        const ProcessResult r = Run(program, {"--help"});
        EXPECT_EQ(r.exitCode, 0) << program;
        // The leading line break ties the heading to the start of a line, and status 0 must be the
        // first entry under it.
        const std::size_t at = r.out.find("\nExit status:\n  0   ");
        EXPECT_NE(at, std::string::npos) << program << ": " << r.out;
        // Searches from the heading onwards, so a mention of 64 earlier in the help does not
        // count. If the heading was not found, at is npos and this check fails too.
        EXPECT_NE(r.out.find("\n  64  a usage error", at), std::string::npos)
            << program << ": " << r.out;
    }
}

}  // namespace
