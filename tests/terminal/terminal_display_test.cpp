// The terminal back end on a real pseudo-terminal: what reaches the terminal,
// how typed bytes are read, and the terminal left as it was on every way out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "probe_protocol.h"
#include "support/pty_process.h"

namespace {

// Makes terminal output readable in failure messages: ESC [ A comes out as the text \x1b[A. Bytes
// from 0x80 up pass unchanged, so UTF-8 characters stay whole. The loop variable must be unsigned,
// or those bytes could be negative and count as below 0x20.
std::string Visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Test names from the cases' own names.
struct NamedCase {
    // A template so that one functor serves each case type here that has a name member. The names
    // become part of the test names, so within a suite they must differ and hold only letters and
    // digits.
    template <typename Info>
    std::string operator()(const Info& test) const {
        return test.param.name;
    }
};

struct SignalName {
    std::string operator()(const testing::TestParamInfo<int>& test) const {
        // Gives the name without its prefix, TERM for SIGTERM.
        return sigabbrev_np(test.param);
    }
};

// The program's path goes in front as argv[0]; each command stays one argument, spaces included,
// because the probe splits it itself. The vector is taken by value since it is changed here.
std::vector<std::string> ProbeArgs(std::vector<std::string> commands) {
    commands.insert(commands.begin(), TERMINAL_PROBE);
    return commands;
}

PtyProcess::Options WithTerm(const char* term) {
    PtyProcess::Options options;
    options.term = term;
    return options;
}

// ---- No usable terminal ------------------------------------------------------

struct RefusalCase {
    const char* name;
    PtyProcess::Options options;
    // The text expected after "refused: " in the probe's report, compared in full.
    const char* reason;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// A refused probe reports once and returns 2 before it looks at its commands, so the flush never
// runs. The pty must then have received no byte at all, not even a reset sequence.
TEST_P(Refusal, GivesTheReasonAndLeavesTheTerminalAlone) {
    const RefusalCase& c = GetParam();
    PtyProcess probe(ProbeArgs({"flush"}), c.options);
    EXPECT_EQ(probe.NextReport(), std::string("refused: ") + c.reason);
    const int status = probe.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_EQ(Visible(probe.ReadRest()), "");
    // Standard output bypasses the pty in this case, so the pipe has to be checked for stray bytes
    // as well.
    if (c.options.stdoutToPipe) {
        EXPECT_EQ(probe.StdoutPipe(), "");
    }
}

PtyProcess::Options StdoutToPipe() {
    PtyProcess::Options o;
    o.stdoutToPipe = true;
    return o;
}
PtyProcess::Options StdinFromNull() {
    PtyProcess::Options o;
    o.stdinFromNull = true;
    return o;
}
PtyProcess::Options NoTerm() {
    PtyProcess::Options o;
    // An empty optional, as opposed to an empty string, stands for a TERM that is not set.
    o.term.reset();
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    NoTerminal, Refusal,
    testing::Values(RefusalCase{"StdoutPipe", StdoutToPipe(), "standard output is not a terminal"},
                    RefusalCase{"StdinNull", StdinFromNull(), "standard input is not a terminal"},
                    RefusalCase{"TermUnset", NoTerm(), "TERM is not set"},
                    RefusalCase{"TermUnknown", WithTerm("no-such-terminal"),
                                "the terminal type \"no-such-terminal\" is unknown"},
                    RefusalCase{"TermDumb", WithTerm("dumb"),
                                "the terminal type \"dumb\" cannot move the cursor"}),
    NamedCase());

// ---- Output ------------------------------------------------------------------

struct OutputCase {
    const char* name;
    // Decides how colours are expected to be sent: FF0000 as foreground is 38;5;196 on
    // xterm-256color, 91 on xterm-16color and 31 on xterm.
    const char* term;
    std::vector<std::string> commands;  // the bytes before the last "mark" are checked
    std::vector<std::string> present;
    // Sequences that must not occur, such as \x1b[2J where a single changed cell must not lead to
    // a cleared screen.
    std::vector<std::string> absent;
    // Without a value there is no exact comparison. An empty string is a real expectation: the
    // last segment must hold no bytes.
    std::optional<std::string> exactly;
    bool noColor = false;
};

class Output : public testing::TestWithParam<OutputCase> {};

// Cuts the output at each mark and checks the last piece, so that earlier commands can set up a
// state first. In OnlyTheChangedCell the first piece holds the paint of A and B; after the second
// flush the last piece must contain C and no A.
TEST_P(Output, SendsWhatChangedAndOnlyThat) {
    const OutputCase& c = GetParam();
    PtyProcess::Options options = WithTerm(c.term);
    options.noColor = c.noColor;
    PtyProcess probe(ProbeArgs(c.commands), options);
    // The size after "ready" is left out of the comparison. With no report at all, value_or makes
    // this an ordinary failure instead of a read of an empty optional.
    ASSERT_EQ(probe.NextReport().value_or("").substr(0, 5), "ready");
    std::string last;
    for (const std::string& command : c.commands) {
        // One read for each mark command keeps the test in step with the probe. A case with no
        // mark would leave last empty.
        if (command != "mark") continue;
        const std::optional<std::string> segment = probe.ReadUntil(kMark);
        ASSERT_TRUE(segment.has_value());
        last = *segment;
    }
    for (const std::string& p : c.present) {
        EXPECT_NE(last.find(p), std::string::npos) << Visible(p) << " in " << Visible(last);
    }
    for (const std::string& a : c.absent) {
        EXPECT_EQ(last.find(a), std::string::npos) << Visible(a) << " in " << Visible(last);
    }
    if (c.exactly) {
        // Both sides go through Visible so that a mismatch prints as text rather than acting on
        // the terminal that shows the test's output.
        EXPECT_EQ(Visible(last), Visible(*c.exactly));
    }
    EXPECT_EQ(probe.NextReport(), "done");
}

// Expected numbers come from the 256-colour palette. Its cube is 16 + 36r + 6g + b with levels 0
// to 5: FF0000 is 16 + 180 = 196, D7FFAF is 16 + 144 + 30 + 3 = 193, and 000080 is nearest to blue
// level 2, 18. The grey 808080 is 232 + 12 = 244. Commands count rows and columns from zero but
// the terminal counts from one, so cursor 3 5 becomes \x1b[4;6H and a cell in column 5 is reached
// with \x1b[6G.
INSTANTIATE_TEST_SUITE_P(
    Terminals, Output,
    testing::Values(
        OutputCase{"Cp437GlyphAsUtf8",
                   "xterm-256color",
                   {"put 0 0 263A", "put 0 1 2302", "flush", "mark"},
                   {"\xE2\x98\xBA\xE2\x8C\x82"},
                   {},
                   {}},
        OutputCase{"UnchangedFlushWritesNothing",
                   "xterm-256color",
                   {"put 0 0 41", "put 24 79 263A", "cursor 3 5 1", "flush", "mark", "put 0 0 41",
                    "put 24 79 263A", "cursor 3 5 1", "flush", "flush", "mark"},
                   {},
                   {},
                   ""},
        OutputCase{"OnlyTheChangedCell",
                   "xterm-256color",
                   {"put 0 0 41", "put 0 1 42", "flush", "mark", "put 0 0 41", "put 0 1 43",
                    "flush", "mark"},
                   {"C"},
                   {"A", "\x1b[2J"},
                   {}},
        OutputCase{"ControlCharactersNeverSent",
                   "xterm-256color",
                   {"put 0 0 7", "put 0 1 9B", "put 0 2 7F", "put 0 3 0", "flush", "mark"},
                   {"????"},
                   {"\x07", "\xC2\x9B", "\x7F", std::string(1, '\0')},
                   {}},
        OutputCase{"NearestOf256",
                   "xterm-256color",
                   {"put 0 0 41 FF0000 000080", "put 0 1 41 808080 D7FFAF", "flush", "mark"},
                   {"\x1b[38;5;196m", "\x1b[48;5;18m", "\x1b[38;5;244m", "\x1b[48;5;193m"},
                   {},
                   {}},
        OutputCase{"NearestOf16",
                   "xterm-16color",
                   {"put 0 0 41 FF0000 000080", "flush", "mark"},
                   {"\x1b[91m", "\x1b[44m"},
                   {"38;5"},
                   {}},
        OutputCase{"NearestOf8",
                   "xterm",
                   {"put 0 0 41 FF0000 000080", "flush", "mark"},
                   {"\x1b[31m", "\x1b[44m"},
                   {"\x1b[91m", "38;5"},
                   {}},
        OutputCase{"MonochromeReversesDarkOnLight",
                   "vt100",
                   {"put 0 0 41 000000 C0C0C0", "put 0 1 42 FFFFFF 000080", "flush", "mark"},
                   {"7m\x0f"
                    "A"},
                   {"\x1b[3",
                    "7m\x0f"
                    "B"},
                   {}},
        OutputCase{"TitleWithoutControlCharacters",
                   "xterm-256color",
                   {"title Kor\x07va\x1bne/2 \xE2\x98\xBA", "flush", "mark"},
                   {"\x1b]2;Korvane/2 \xE2\x98\xBA\x07"},
                   {},
                   {}},
        OutputCase{"SameTitleSentOnce",
                   "xterm-256color",
                   {"title Korvane/2", "flush", "mark", "title Korvane/2", "flush", "mark"},
                   {},
                   {},
                   ""},
        OutputCase{"TitleThroughStatusLine",
                   "tmux-256color",
                   {"title Korvane/2", "flush", "mark"},
                   {"\x1b]0;Korvane/2\x07"},
                   {},
                   {}},
        OutputCase{"CursorShownWhereAsked",
                   "xterm-256color",
                   {"flush", "mark", "cursor 3 5 1", "flush", "mark"},
                   {"\x1b[?25h", "\x1b[4;6H"},
                   {},
                   {}},
        OutputCase{"Bell", "xterm-256color", {"flush", "mark", "bell", "mark"}, {}, {}, "\x07"},
        // The pen stays between updates: no colour already set is sent again,
        // and no update ends in a reset.
        OutputCase{"ColoursKeptBetweenUpdates",
                   "xterm-256color",
                   {"put 0 0 41 FF0000 000080", "flush", "mark", "put 0 5 42 FF0000 000080",
                    "flush", "mark"},
                   {},
                   {},
                   "\x1b[6GB"},
        OutputCase{"OnlyTheColourThatChanged",
                   "xterm-256color",
                   {"put 0 0 41 FF0000 000080", "flush", "mark", "put 0 1 42 FF0000 D7FFAF",
                    "flush", "mark"},
                   {},
                   {},
                   "\x1b[48;5;193mB"},
        // An item's style has its own look, whatever colours the cell carries:
        // paging is bold white on red, not current is dim.
        OutputCase{
            "ItemStylesOf256",
            "xterm-256color",
            {"put 0 0 41 000000 FFFFFF 0 1", "put 0 1 42 000000 FFFFFF 0 8", "flush", "mark"},
            {"\x1b[0;1m\x1b[38;5;231m\x1b[48;5;160mA", "\x1b[0;2m\x1b[38;5;244m"},
            {},
            {}},
        OutputCase{"ItemStylesOf8",
                   "xterm",
                   {"put 0 0 41 000000 FFFFFF 0 1", "flush", "mark"},
                   {"\x1b[0;1m\x1b[37m\x1b[41mA"},
                   {},
                   {}},
        OutputCase{"NoColorGivesAttributesOnly",
                   "xterm-256color",
                   {"put 0 0 41 000000 FFFFFF 0 1", "put 0 1 42 000000 FFFFFF 0 8",
                    "put 0 2 43 FFFFFF 000080", "flush", "mark"},
                   // Paging is bold, underlined and italic; not current is
                   // underlined and dim. No colour of any kind.
                   {"\x1b[0;1;4m\x1b[3mA", "\x1b[0;2;4mB"},
                   {"\x1b[38", "\x1b[48", "\x1b[39;49m", "\x1b[30", "\x1b[31", "\x1b[32", "\x1b[33",
                    "\x1b[34", "\x1b[35", "\x1b[36", "\x1b[37", "\x1b[39", "\x1b[44m", "7mC"},
                   {},
                   true}),
    NamedCase());

// ---- Input ---------------------------------------------------------------------

struct KeyCase {
    std::string bytes;
    std::string event;
};

TEST(Input, TypedBytesBecomeEvents) {
    const std::vector<KeyCase> cases = {
        {"\x1b[A", "key Up"},
        {"\x1bOA", "key Up"},
        {"\x1bOR", "key F3"},
        {"\x1b[24~", "key F12"},
        {"\x1b[1;2R", "key F3 shift"},
        {"\x1b[1;5C", "key Right ctrl"},
        {"\x1b[3~", "key Delete"},
        {"\x1b[2~", "key Insert"},
        {"\x1b[5~", "key PageUp"},
        {"\x1b[6~", "key PageDown"},
        {"\x1bOH", "key Home"},
        {"\x1bOF", "key End"},
        {"\x1b[Z", "key BackTab shift"},
        {"\x1bx", "key ch=x alt"},
        {"\x1bS", "key ch=S alt"},
        {"\x1b", "key Escape"},
        // Sequences no key has are taken whole: nothing of them is typed.
        {"\x1b[27;5;9~q", "key ch=q"},
        {"\x1b[200~q\x1b[201~", "paste q"},  // known: a paste, not keys
        {"\x1b[1;5Xq", "key ch=q"},
        {"\x1bOzq", "key ch=q"},
        {"\x1b[", "key ch=[ alt"},
        {"\x1bO", "key ch=O alt"},
        {"\r", "key Enter"},
        {"\t", "key Tab"},
        {"\x7f", "key Backspace"},
        {"\x08", "key Backspace"},
        {"\x01", "key ch=a ctrl"},
        {"q", "key ch=q"},
        {"\xC3\xA9", "key ch=\xC3\xA9"},
        {"\x1b[<0;11;6M", "mouse press 1 5 10"},
        {"\x1b[<32;12;6M", "mouse drag 1 5 11"},
        {"\x1b[<0;12;6m", "mouse release 1 5 11"},
        {"\x1b[<2;1;1M", "mouse press 3 0 0"},
    };
    PtyProcess probe(ProbeArgs({"events " + std::to_string(cases.size())}), {});
    ASSERT_EQ(probe.NextReport(), "ready 80x25");
    for (const KeyCase& c : cases) {
        probe.Send(c.bytes);
        EXPECT_EQ(probe.NextReport(), c.event) << Visible(c.bytes);
    }
    EXPECT_EQ(probe.NextReport(), "done");
}

// An eight-bit character may be Alt+letter only where the user's locale has
// no characters past ASCII; in any other, ø and ó are letters typed.
TEST(Input, EightBitMetaOnlyWhereTheLocaleHasNoSuchLetters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"LC_ALL=C", "eight-bit meta is alt"},
        {"LC_ALL=POSIX", "eight-bit meta is alt"},
        {"LC_ALL=C.UTF-8", "eight-bit is text"},
        {"LC_ALL=no_SUCH.UTF-8", "eight-bit is text"},
    };
    for (const auto& [locale, report] : cases) {
        PtyProcess probe({"/usr/bin/env", locale, TERMINAL_PROBE, "meta"}, {});
        ASSERT_EQ(probe.NextReport(), "ready 80x25") << locale;
        EXPECT_EQ(probe.NextReport(), report) << locale;
        EXPECT_EQ(probe.NextReport(), "done");
    }
}

// A press and its release, or a double click, arriving in one read: every
// press and release still comes out on its own.
TEST(Input, ClicksInOneReadComeAsPressesAndReleases) {
    // SGR coordinates count from one, so column 11 and row 6 are reported as row 5, column 10.
    const std::string click = "\x1b[<0;11;6M\x1b[<0;11;6m";
    PtyProcess probe(ProbeArgs({"events 6"}), {});
    ASSERT_EQ(probe.NextReport(), "ready 80x25");
    probe.Send(click);
    EXPECT_EQ(probe.NextReport(), "mouse press 1 5 10");
    EXPECT_EQ(probe.NextReport(), "mouse release 1 5 10");
    // Four events in one write; with the two of the first click they make up the six the probe was
    // told to expect.
    probe.Send(click + click);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(probe.NextReport(), "mouse press 1 5 10");
        EXPECT_EQ(probe.NextReport(), "mouse release 1 5 10");
    }
    EXPECT_EQ(probe.NextReport(), "done");
}

// Text between the bracketed-paste markers comes as one paste, never as keys:
// not its letters, nor its Enter, nor a key sequence inside it; a paste sent
// in pieces is still one.
TEST(Input, ABracketedPasteIsOnePaste) {
    PtyProcess probe(ProbeArgs({"events 4"}), {});
    ASSERT_EQ(probe.NextReport(), "ready 80x25");
    probe.Send("\x1b[200~proxy\x1b[201~");
    EXPECT_EQ(probe.NextReport(), "paste proxy");
    probe.Send("\x1b[200~two\rlines\x1b[A\x1b[201~");
    EXPECT_EQ(probe.NextReport(), "paste two\rlines");
    probe.Send("\x1b[200~in ");
    probe.Send("pieces\x1b[201~");
    EXPECT_EQ(probe.NextReport(), "paste in pieces");
    probe.Send("x");  // and keys after it are keys again
    EXPECT_EQ(probe.NextReport(), "key ch=x");
    EXPECT_EQ(probe.NextReport(), "done");
}

TEST(Input, ResizeReportsTheNewSize) {
    PtyProcess probe(ProbeArgs({"events 1"}), {});
    ASSERT_EQ(probe.NextReport(), "ready 80x25");
    // Rows come first here, while the report gives columns first: 40 rows of 132 columns read as
    // 132x40.
    probe.Resize(40, 132);
    EXPECT_EQ(probe.NextReport(), "resize 132x40");
    EXPECT_EQ(probe.NextReport(), "done");
}

class TerminateSignal : public testing::TestWithParam<int> {};

// The signal must wait for "ready", which the probe reports after its display has been created.
// The terminate event uses up the one event asked for, and "done" then shows that the program went
// on to its remaining command and ended by itself instead of being killed.
TEST_P(TerminateSignal, AsksTheProgramToClose) {
    PtyProcess probe(ProbeArgs({"events 1", "flush"}), {});
    ASSERT_EQ(probe.NextReport(), "ready 80x25");
    probe.Signal(GetParam());
    EXPECT_EQ(probe.NextReport(), "terminate");
    EXPECT_EQ(probe.NextReport(), "done");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminateSignal, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         SignalName());

// ---- The terminal restored ---------------------------------------------------

// xterm's title stack, as ncurses' smcup and rmcup write it for xterm
// ("22;0;0t") or as the back end does where they do not ("22;0t").
constexpr char kTitlePush[] = "\x1b[22;";
constexpr char kTitlePop[] = "\x1b[23;";

std::size_t Count(const std::string& bytes, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
        ++n;
    return n;
}

bool SameModes(const termios& a, const termios& b) {
    // Of the control characters just VMIN and VTIME are compared, which matter when input is not
    // read by lines. Other characters and the line speeds may differ unnoticed.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

void ExpectRestoreSequences(const std::string& bytes) {
    for (const char* s : {"\x1b[?1002l", "1000l", "\x1b[?25h", "\x1b[?1049l", "\x1b[?2004l",
                          "\x1b[?1036l\x1b[?1036r"}) {
        EXPECT_NE(bytes.find(s), std::string::npos) << Visible(s) << " in " << Visible(bytes);
    }
}

struct ExitCase {
    const char* name;
    const char* command;  // the probe's command that ends it
    int signal;           // 0: a normal exit with status 0
    const char* term;
};

class WayOut : public testing::TestWithParam<ExitCase> {};

TEST_P(WayOut, LeavesTheTerminalAsItFoundIt) {
    const ExitCase& c = GetParam();
    PtyProcess probe(ProbeArgs({"put 0 0 41", "title Korvane/2", "flush", "events 1", c.command}),
                     WithTerm(c.term));
    ASSERT_EQ(probe.NextReport(), "ready 80x25");
    EXPECT_FALSE(SameModes(probe.Modes(), probe.InitialModes()));  // raw while it runs
    probe.Send("q");
    ASSERT_EQ(probe.NextReport(), "key ch=q");

    const int status = probe.Wait();
    if (c.signal == 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
        // Killed by the signal, or ended by a sanitizer's report of it.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(SameModes(probe.Modes(), probe.InitialModes()));
    const std::string bytes = probe.ReadRest();
    ExpectRestoreSequences(bytes);
    // metaSendsEscape saved and set at the start.
    EXPECT_NE(bytes.find("\x1b[?1036s\x1b[?1036h"), std::string::npos) << Visible(bytes);
    // The terminal's own title pushed before ours is set and popped at the
    // end, as often as it was pushed.
    EXPECT_EQ(Count(bytes, kTitlePush), Count(bytes, kTitlePop)) << Visible(bytes);
    const std::size_t push = bytes.rfind(kTitlePush);
    const std::size_t title = bytes.find("Korvane/2\x07");
    const std::size_t pop = bytes.rfind(kTitlePop);
    ASSERT_NE(push, std::string::npos) << Visible(bytes);
    ASSERT_NE(title, std::string::npos) << Visible(bytes);
    ASSERT_NE(pop, std::string::npos) << Visible(bytes);
    EXPECT_LT(push, title);
    EXPECT_LT(title, pop);
}

INSTANTIATE_TEST_SUITE_P(Ways, WayOut,
                         testing::Values(ExitCase{"close", "close", 0, "xterm-256color"},
                                         ExitCase{"exit", "exit", 0, "xterm-256color"},
                                         ExitCase{"abort", "abort", SIGABRT, "xterm-256color"},
                                         ExitCase{"segv", "segv", SIGSEGV, "xterm-256color"},
                                         ExitCase{"close_tmux", "close", 0, "tmux-256color"},
                                         ExitCase{"exit_tmux", "exit", 0, "tmux-256color"},
                                         ExitCase{"abort_tmux", "abort", SIGABRT, "tmux-256color"},
                                         ExitCase{"segv_tmux", "segv", SIGSEGV, "tmux-256color"}),
                         NamedCase());

TEST(Suspend, RestoresWhileStoppedAndTakesOverAgain) {
    PtyProcess probe(ProbeArgs({"title Korvane/2", "flush", "mark", "events 2", "flush", "mark"}),
                     {});
    ASSERT_EQ(probe.NextReport(), "ready 80x25");
    ASSERT_TRUE(probe.ReadUntil(kMark).has_value());

    probe.Signal(SIGTSTP);
    EXPECT_TRUE(WIFSTOPPED(probe.Wait(true)));
    EXPECT_TRUE(SameModes(probe.Modes(), probe.InitialModes()));
    // The screen and the title given back while stopped.
    const std::optional<std::string> stopping = probe.ReadUntil(kTitlePop);
    ASSERT_TRUE(stopping.has_value());
    EXPECT_NE(stopping->find("\x1b[?1049l"), std::string::npos) << Visible(*stopping);

    probe.Signal(SIGCONT);
    EXPECT_EQ(probe.NextReport(), "resize 80x25");
    EXPECT_EQ(probe.Modes().c_lflag & ICANON, 0u);
    probe.Send("q");
    EXPECT_EQ(probe.NextReport(), "key ch=q");
    // Back: the shell's title pushed again and ours set again.
    const std::optional<std::string> resumed = probe.ReadUntil(kMark);
    ASSERT_TRUE(resumed.has_value());
    const std::size_t push = resumed->find(kTitlePush);
    ASSERT_NE(push, std::string::npos) << Visible(*resumed);
    EXPECT_NE(resumed->find("\x1b]2;Korvane/2\x07", push), std::string::npos) << Visible(*resumed);
    EXPECT_EQ(probe.NextReport(), "done");
}

// Whether sig is still waiting to be taken by process pid (its bit in the
// pending masks of /proc/PID/status).
bool SignalPending(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        if ((mask >> (sig - 1) & 1) != 0) return true;
    }
    return false;
}

// Sends sig and waits until its handler has run: a SIGCONT sent while a
// SIGTSTP is still pending would otherwise take the SIGTSTP away unseen.
void SignalTaken(PtyProcess& probe, int sig) {
    probe.Signal(sig);
    for (int i = 0; i < 2000 && SignalPending(probe.Pid(), sig); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// SIGTSTP and SIGCONT both come while the program reads nothing (a lock
// wait): the stop was taken back, so the program runs on and answers keys
// and SIGTERM without another SIGCONT.
TEST(Suspend, StopAndContinueWhileBusyLeaveItRunning) {
    PtyProcess probe(ProbeArgs({"flush", "busy 2000", "events 3"}), {});
    ASSERT_EQ(probe.NextReport(), "ready 80x25");
    ASSERT_EQ(probe.NextReport(), "busy");
    SignalTaken(probe, SIGTSTP);
    SignalTaken(probe, SIGCONT);
    EXPECT_EQ(probe.NextReport(), "resize 80x25");
    probe.Send("q");
    EXPECT_EQ(probe.NextReport(), "key ch=q");
    probe.Signal(SIGTERM);
    EXPECT_EQ(probe.NextReport(), "terminate");
    EXPECT_EQ(probe.NextReport(), "done");
}

}  // namespace
