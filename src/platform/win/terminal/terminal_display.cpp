// The terminal back end: cells go to the screen writer, which sends only what
// differs from what the terminal shows, in one write per flush; ncurses starts
// and restores the terminal, and input comes from get_wch and from the signal
// pipe, waited for in one ppoll.
#include "platform/win/terminal/terminal_display.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <string>
#include <unordered_map>

#include "platform/tick_path.h"
#include "platform/win/display.h"
#include "platform/win/item_looks.h"
#include "platform/win/signal_pipe.h"
#include "platform/win/terminal/bracketed_paste.h"
#include "platform/win/terminal/emergency_restore.h"
#include "platform/win/terminal/item_look.h"
#include "platform/win/terminal/key_translator.h"
#include "platform/win/terminal/mouse_translator.h"
#include "platform/win/terminal/palette.h"
#include "platform/win/terminal/screen_writer.h"
#include "platform/win/terminal/terminfo.h"
#include "platform/win/terminal/title_text.h"
#include "platform/win/tick_arena.h"

namespace win {
namespace {

using terminal::ExpandedCapability;
using terminal::KeyTranslator;
using terminal::MouseTranslator;
using terminal::StringCapability;

// Long enough for the rest of a key's sequence to arrive, short enough that
// Esc does not feel slow.
constexpr int kEscapeDelayMs = 25;

// Drag reporting (xterm mode 1002): ncurses itself only asks for clicks.
constexpr const char* kDragReportingOn = "\033[?1002h";
constexpr const char* kDragReportingOff = "\033[?1002l";
constexpr const char* kMouseReportingOff = "\033[?1002l\033[?1006l\033[?1000l";

// xterm's metaSendsEscape (mode 1036): Alt+key comes as Esc + key, which
// cannot be taken for a letter of the locale. The terminal's own setting is
// saved first (XTSAVE) and given back at the end (XTRESTORE); a terminal that
// cannot save it is set back to its default, off.
constexpr const char* kMetaEscapeOn = "\033[?1036s\033[?1036h";
constexpr const char* kMetaEscapeOff = "\033[?1036l\033[?1036r";

// xterm's title stack (window and icon title): the title the terminal had is
// pushed before ours is set and popped on every way out, so the shell's
// window is not left named after a program that has ended. xterm's own
// terminfo entries do it in smcup and rmcup already; tmux's and screen's do
// not, though tmux keeps the stack.
constexpr const char* kTitlePush = "\033[22;0t";
constexpr const char* kTitlePop = "\033[23;0t";

bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// asciiOnly: the user's own locale has no characters past ASCII (C, POSIX).
// A locale that cannot be had counts as one that has them.
bool UseUtf8Locale(bool& asciiOnly) {
    // Only the character type: number formats and messages stay as they were.
    const bool own = std::setlocale(LC_CTYPE, "") != nullptr;
    asciiOnly = own && std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0;
    if (own && LocaleIsUtf8()) return true;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && LocaleIsUtf8();
}

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view p : prefixes) {
        if (text.substr(0, p.size()) == p) return true;
    }
    return false;
}

// A cell's character as something one column wide that cannot steer the
// terminal.
wchar_t Printable(char32_t ch) {
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return L'?';
    if (ch >= 0xA0 && wcwidth(static_cast<wchar_t>(ch)) != 1) return L'?';
    return static_cast<wchar_t>(ch);
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool gInUse = false;

// Whether the process may open no more files. ncurses reads the terminal's
// description from a file, so under a low limit on open files (ulimit -n)
// newterm fails for that, not for the terminal.
bool OutOfDescriptors() {
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EMFILE;
}

std::string DescriptorLimitText() {
    rlimit limit{};
    std::string text = "too many open files to start the terminal";
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        text += " (the limit on open files, ulimit -n, is " + std::to_string(limit.rlim_cur) + ")";
    }
    return text;
}

class TerminalDisplay final : public Display {
  public:
    TICK_ARENA_PLACED;  // beside the window system's state: a tick reads both

    static std::unique_ptr<Display> Create(std::string& whyNot);
    ~TerminalDisplay() override;

    int Columns() const override { return getmaxx(stdscr); }
    int Rows() const override { return getmaxy(stdscr); }
    void Put(int row, int col, const Cell& cell) override;
    void SetCursor(int row, int col, bool visible) override;
    void Flush() override;
    bool ReadInput(InputEvent& event) override;
    void WaitInput(std::int64_t timeoutMicros) override;
    void PollInputNow() override { WaitInput(0); }
    void WatchDescriptor(int fd) override { watched_ = fd; }
    int WatchedReady() const override { return watchedReady_; }
    std::int64_t NowMicros() override;
    void SetTitle(std::string_view utf8) override;
    void Bell() override;
    bool EightBitMetaIsAlt() const override { return eightBitMeta_; }

  private:
    TerminalDisplay() = default;
    bool Start(const char* term, std::string& whyNot);

    terminal::OutCell StyleFor(const Cell& cell);
    [[gnu::noinline]] bool ReadPendingInput(InputEvent& event);
    [[gnu::noinline]] void TakeReady(const pollfd* fds);  // after a wait that found some
    bool Translate(int kind, wint_t value, InputEvent& event);
    int NextInSequence(wint_t& value);
    bool SwallowUnknownSequence(char32_t introducer);
    void TakeSignals();
    void Resized();
    void Suspend();
    void AskAgainAfterStop();
    void RefreshUnderneath();
    void MouseOn();
    void MouseOff();
    void Queue(InputKind kind);

    SCREEN* screen_ = nullptr;
    SignalPipe signals_;
    std::unique_ptr<KeyTranslator> keys_;
    std::unique_ptr<terminal::BracketedPaste> paste_;
    std::unique_ptr<terminal::ScreenWriter> writer_;
    int colors_ = 0;  // 0 without colour
    std::unordered_map<std::uint64_t, terminal::OutCell> styles_;
    unsigned looksGeneration_ = 0;  // of the looks styles_ was made from

    bool mouse_ = false;
    MouseTranslator mouseTranslator_;
    bool eightBitMeta_ = false;

    bool cursorVisible_ = false;
    int cursorRow_ = 0;
    int cursorCol_ = 0;

    std::string titlePrefix_;
    std::string titleSuffix_;
    bool titleStack_ = false;  // ours to push and pop: rmcup does not pop it
    bool suspended_ = false;   // stopped by SIGTSTP, not yet taken over again
    std::string title_;
    std::string pendingTitle_;

    std::deque<InputEvent> queued_;
    bool maybeInput_ = true;  // ncurses may have input: read until it says ERR
    bool hungUp_ = false;
    bool terminateSent_ = false;
    int watched_ = -1;  // the window system's watch: its readiness only ends the wait
    int watchedReady_ = -1;
};

std::unique_ptr<Display> TerminalDisplay::Create(std::string& whyNot) {
    if (gInUse) {
        whyNot = "the terminal is already in use by this process";
        return nullptr;
    }
    if (!isatty(STDIN_FILENO)) {
        whyNot = "standard input is not a terminal";
        return nullptr;
    }
    if (!isatty(STDOUT_FILENO)) {
        whyNot = "standard output is not a terminal";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        whyNot = "TERM is not set";
        return nullptr;
    }
    if (!terminal::TerminalTypeUsable(term, STDOUT_FILENO, whyNot)) return nullptr;
    bool asciiOnly = false;
    if (!UseUtf8Locale(asciiOnly)) {
        whyNot = "no UTF-8 locale is available";
        return nullptr;
    }
    std::unique_ptr<TerminalDisplay> display(new TerminalDisplay);
    display->eightBitMeta_ = asciiOnly;
    if (!display->Start(term, whyNot)) return nullptr;
    return display;
}

bool TerminalDisplay::Start(const char* term, std::string& whyNot) {
    termios shellModes{};
    if (tcgetattr(STDOUT_FILENO, &shellModes) != 0) {
        whyNot = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return false;
    }
    // Before newterm, so that ncurses leaves these signals to us.
    if (!signals_.Open(whyNot)) return false;
    screen_ = newterm(term, stdout, stdin);
    if (screen_ == nullptr) {
        whyNot = OutOfDescriptors() ? DescriptorLimitText()
                                    : std::string("cannot start the terminal \"") + term + "\"";
        signals_.Close();
        return false;
    }
    gInUse = true;

    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    typeahead(-1);  // never cut an update short to look at input
    set_escdelay(kEscapeDelayMs);
    leaveok(stdscr, TRUE);
    curs_set(0);
    // Until it has once been left and resumed, ncurses flushes its output
    // after every cursor motion, so one update goes out in dozens of writes.
    // Leaving and resuming before anything is drawn costs nothing visible.
    endwin();
    doupdate();
    // ncurses' own first refresh (it clears the screen) now, so that it never
    // refreshes on its own from get_wch: all drawing is the writer's.
    wnoutrefresh(stdscr);
    doupdate();

    // NO_COLOR (no-color.org): attributes only, as on a monochrome terminal.
    const char* noColor = std::getenv("NO_COLOR");
    const bool colourWanted = noColor == nullptr || *noColor == '\0';
    const terminal::WriterCaps caps = terminal::WriterCaps::FromTerminfo(colourWanted);
    colors_ = caps.colour ? std::min(tigetnum("colors"), 256) : 0;
    writer_ = std::make_unique<terminal::ScreenWriter>(caps);
    writer_->Resize(getmaxy(stdscr), getmaxx(stdscr));
    keys_ = std::make_unique<KeyTranslator>();
    paste_ = std::make_unique<terminal::BracketedPaste>();
    WriteAll(STDOUT_FILENO, terminal::kBracketedPasteOn);

    mouse_ = StringCapability("kmous") != nullptr;
    if (mouse_) {
        mouseinterval(0);  // presses and releases as they come; the layer times double clicks
        MouseOn();
    }

    if (StringCapability("tsl") != nullptr && StringCapability("fsl") != nullptr) {
        titlePrefix_ = ExpandedCapability(tiparm(StringCapability("tsl"), 0));
        titleSuffix_ = ExpandedCapability(StringCapability("fsl"));
    } else if (StartsWithAny(term,
                             {"xterm", "rxvt", "screen", "tmux", "alacritty", "foot", "kitty"})) {
        titlePrefix_ = "\033]2;";
        titleSuffix_ = "\007";
    }
    const std::string caModeEnd = ExpandedCapability(StringCapability("rmcup"));
    titleStack_ = titlePrefix_.rfind("\033]", 0) == 0 &&
                  caModeEnd.find(std::string_view(kTitlePop, 5)) == std::string::npos;
    if (titleStack_) WriteAll(STDOUT_FILENO, kTitlePush);
    WriteAll(STDOUT_FILENO, kMetaEscapeOn);

    std::string restore = terminal::kBracketedPasteOff;
    if (mouse_) restore += kMouseReportingOff;
    if (titleStack_) restore += kTitlePop;
    restore += kMetaEscapeOff;
    restore += writer_->ResetPen();  // sgr0, and op with colours
    restore += ExpandedCapability(StringCapability("cnorm"));
    restore += ExpandedCapability(StringCapability("rmkx"));
    restore += caModeEnd;
    terminal::ArmEmergencyRestore(STDOUT_FILENO, shellModes, restore);
    return true;
}

TerminalDisplay::~TerminalDisplay() {
    if (screen_ == nullptr) return;  // never started
    if (!terminal::EmergencyRestoreRan()) {
        WriteAll(STDOUT_FILENO, writer_->ResetPen());
        WriteAll(STDOUT_FILENO, terminal::kBracketedPasteOff);
        if (mouse_) MouseOff();
        if (titleStack_) WriteAll(STDOUT_FILENO, kTitlePop);
        WriteAll(STDOUT_FILENO, kMetaEscapeOff);
        endwin();
    }
    delscreen(screen_);
    terminal::DisarmEmergencyRestore();
    signals_.Close();
    gInUse = false;
}

void TerminalDisplay::MouseOn() {
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    // Straight to the terminal: putp would leave it in stdio's buffer.
    WriteAll(STDOUT_FILENO, kDragReportingOn);
}

void TerminalDisplay::MouseOff() {
    WriteAll(STDOUT_FILENO, kDragReportingOff);
    mousemask(0, nullptr);
    mouseTranslator_.Forget();
}

terminal::OutCell TerminalDisplay::StyleFor(const Cell& cell) {
    if (looksGeneration_ != ItemLooksGeneration()) {
        styles_.clear();  // made from looks the program has since replaced
        looksGeneration_ = ItemLooksGeneration();
    }
    const std::uint64_t key = static_cast<std::uint64_t>(cell.fg) << 40 |
                              static_cast<std::uint64_t>(cell.bg) << 16 |
                              static_cast<std::uint64_t>(cell.style) << 8 | cell.attr;
    if (auto it = styles_.find(key); it != styles_.end()) return it->second;

    const terminal::Look look = terminal::CellLook(cell, colors_);
    terminal::OutCell out;
    out.attr = look.attr;
    out.fg = static_cast<std::int16_t>(look.fg);
    out.bg = static_cast<std::int16_t>(look.bg);
    styles_.emplace(key, out);
    return out;
}

void TerminalDisplay::Put(int row, int col, const Cell& cell) {
    terminal::OutCell out = StyleFor(cell);
    out.ch = Printable(cell.ch);
    writer_->Put(row, col, out);
}

void TerminalDisplay::SetCursor(int row, int col, bool visible) {
    cursorRow_ = row;
    cursorCol_ = col;
    cursorVisible_ = visible;
}

void TerminalDisplay::Flush() {
    if (terminal::EmergencyRestoreRan()) return;
    const std::string bytes = writer_->Update(cursorVisible_, cursorRow_, cursorCol_);
    if (!bytes.empty()) WriteAll(STDOUT_FILENO, bytes);
    if (!pendingTitle_.empty()) {
        WriteAll(STDOUT_FILENO, pendingTitle_);
        pendingTitle_.clear();
    }
}

void TerminalDisplay::SetTitle(std::string_view utf8) {
    if (titlePrefix_.empty()) return;
    std::string title = terminal::PrintableTitle(utf8);
    if (title == title_) return;
    title_ = std::move(title);
    pendingTitle_ = titlePrefix_ + title_ + titleSuffix_;
}

// Back from our own stop: the shell's title pushed again (by smcup, or here),
// and ours set again with the next flush; Alt asked for as Esc + key again.
// A stop from outside gave nothing back.
void TerminalDisplay::AskAgainAfterStop() {
    if (!suspended_) return;
    suspended_ = false;
    if (titleStack_) WriteAll(STDOUT_FILENO, kTitlePush);
    WriteAll(STDOUT_FILENO, kMetaEscapeOn);
    if (!title_.empty()) pendingTitle_ = titlePrefix_ + title_ + titleSuffix_;
}

void TerminalDisplay::Bell() {
    beep();
}

TICK_PATH std::int64_t TerminalDisplay::NowMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

void TerminalDisplay::Queue(InputKind kind) {
    if (kind == InputKind::Terminate) {
        // One is enough: the program is closing from then on.
        if (terminateSent_) return;
        terminateSent_ = true;
    }
    if (kind == InputKind::Resize && !queued_.empty() && queued_.back().kind == kind) return;
    InputEvent event;
    event.kind = kind;
    queued_.push_back(event);
}

TICK_PATH bool TerminalDisplay::ReadInput(InputEvent& event) {
    // An idle tick finds nothing: the rest stays off its pages of code.
    if (queued_.empty() && !maybeInput_) return false;
    return ReadPendingInput(event);
}

bool TerminalDisplay::ReadPendingInput(InputEvent& event) {
    if (!queued_.empty()) {
        event = queued_.front();
        queued_.pop_front();
        return true;
    }
    while (maybeInput_) {
        wint_t value = 0;
        const int kind = wget_wch(stdscr, &value);
        if (kind == ERR) {
            maybeInput_ = false;
            break;
        }
        if (Translate(kind, value, event)) return true;
    }
    return false;
}

bool TerminalDisplay::Translate(int kind, wint_t value, InputEvent& event) {
    // Pasted text is read whole as a paste, never as keys.
    if (paste_->Takes(kind, value)) return paste_->Feed(kind, value, event);
    event = InputEvent{};
    event.kind = InputKind::Key;
    if (kind == KEY_CODE_YES) {
        if (value == KEY_MOUSE) return mouseTranslator_.FromReport(event, queued_);
        return keys_->FromKeyCode(static_cast<int>(value), event.key);
    }
    if (value != 0x1B) return KeyTranslator::FromCharacter(static_cast<char32_t>(value), event.key);

    // An ESC that no key sequence followed. ncurses has waited the escape
    // delay for one already, so a character here came with the ESC: Alt.
    wint_t next = 0;
    const int nextKind = wget_wch(stdscr, &next);
    if (nextKind == ERR) {
        maybeInput_ = false;
    } else if (nextKind == KEY_CODE_YES) {
        if (next == KEY_MOUSE) {
            ungetch(KEY_MOUSE);  // the report stays queued for getmouse
        } else if (keys_->FromKeyCode(static_cast<int>(next), event.key)) {
            event.key.alt = true;
            return true;
        }
    } else if (next == 0x1B) {
        unget_wch(0x1B);  // Esc twice: each is an Esc of its own
    } else if (next == U'[' || next == U'O') {
        // A control sequence (CSI or SS3) that no key of ncurses' table
        // matched, or Alt+[ / Alt+O alone. An unknown one (a modifyOtherKeys
        // key, a paste bracket) is taken whole and means nothing: its
        // digits must not arrive as typed keys.
        if (SwallowUnknownSequence(static_cast<char32_t>(next))) return false;
        event.key.ch = static_cast<char32_t>(next);
        event.key.alt = true;
        return true;
    } else if (KeyTranslator::FromCharacter(static_cast<char32_t>(next), event.key)) {
        event.key.alt = true;
        return true;
    }
    event.key = KeyEvent{};
    event.key.key = Key::Escape;
    return true;
}

// The next character of a sequence begun: what ncurses has read already, or
// what comes within the escape delay (a sequence split between two reads).
int TerminalDisplay::NextInSequence(wint_t& value) {
    const int kind = wget_wch(stdscr, &value);
    if (kind != ERR) return kind;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, kEscapeDelayMs) <= 0 || (in.revents & POLLIN) == 0) return ERR;
    return wget_wch(stdscr, &value);
}

// After "ESC [" or "ESC O": true when a control sequence followed and has
// been read up to and with its final byte; false when nothing did (Alt+[ or
// Alt+O), the character after it then left to be read on its own. A byte
// that cannot be part of a sequence ends it and is read again as input.
bool TerminalDisplay::SwallowUnknownSequence(char32_t introducer) {
    constexpr int kLongest = 64;
    const auto isFinal = [](wint_t ch) { return ch >= 0x40 && ch <= 0x7E; };
    for (int i = 0; i < kLongest; ++i) {
        wint_t ch = 0;
        const int kind = NextInSequence(ch);
        if (kind == ERR) return i > 0;
        if (kind == KEY_CODE_YES) {
            ungetch(static_cast<int>(ch));
            return i > 0;
        }
        if (isFinal(ch)) return true;
        // SS3 has only its final byte; CSI first parameters and intermediates.
        if (introducer == U'O' || ch < 0x20 || ch > 0x3F) {
            unget_wch(static_cast<wchar_t>(ch));
            return i > 0;
        }
    }
    return true;
}

TICK_PATH void TerminalDisplay::WaitInput(std::int64_t timeoutMicros) {
    watchedReady_ = -1;
    if (!queued_.empty() || maybeInput_) return;
    pollfd fds[3] = {
        {hungUp_ ? -1 : STDIN_FILENO, POLLIN, 0},
        {signals_.ReadFd(), POLLIN, 0},
        {watched_, POLLIN, 0},
    };
    timespec timeout{};
    timespec* until = nullptr;
    if (timeoutMicros >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeoutMicros / 1'000'000);
        timeout.tv_nsec = static_cast<long>(timeoutMicros % 1'000'000 * 1000);
        until = &timeout;
    }
    const int ready = ppoll(fds, 3, until, nullptr);
    if (ready >= 0 && watched_ >= 0) watchedReady_ = (fds[2].revents & POLLIN) != 0 ? 1 : 0;
    if (ready > 0) TakeReady(fds);
}

void TerminalDisplay::TakeReady(const pollfd* fds) {
    if (fds[1].revents & POLLIN) TakeSignals();
    if (fds[0].revents & POLLIN) maybeInput_ = true;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // The terminal is gone: stop watching it, and close as on Quit.
        hungUp_ = true;
        Queue(InputKind::Terminate);
    }
}

void TerminalDisplay::TakeSignals() {
    const PendingSignals pending = signals_.Drain();
    if (pending.suspend) Suspend();
    if (pending.resumed) {
        // Stopped from outside, or back from Suspend: the shell may have
        // changed the tty and the screen, so both are set up again.
        reset_prog_mode();
        WriteAll(STDOUT_FILENO, terminal::kBracketedPasteOn);
        if (mouse_) MouseOn();
        AskAgainAfterStop();  // the title and metaSendsEscape
        RefreshUnderneath();
        Queue(InputKind::Resize);
    }
    if (pending.resized) Resized();
    if (pending.terminate) Queue(InputKind::Terminate);
}

void TerminalDisplay::Resized() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    // What the terminal shows after a resize is its own business (some
    // reflow); the next flush paints all of it.
    RefreshUnderneath();
    writer_->Resize(getmaxy(stdscr), getmaxx(stdscr));
    Queue(InputKind::Resize);
}

// ncurses' own refresh after a resize or a resume (it takes the terminal up
// again and clears it) at once, in the terminal's default pen; then the
// writer knows nothing of what shows.
void TerminalDisplay::RefreshUnderneath() {
    WriteAll(STDOUT_FILENO, writer_->ResetPen());
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    writer_->Cleared();
}

void TerminalDisplay::Suspend() {
    WriteAll(STDOUT_FILENO, writer_->ResetPen());
    WriteAll(STDOUT_FILENO, terminal::kBracketedPasteOff);
    if (mouse_) MouseOff();
    if (titleStack_) WriteAll(STDOUT_FILENO, kTitlePop);  // the shell's title while stopped
    WriteAll(STDOUT_FILENO, kMetaEscapeOff);
    suspended_ = true;
    endwin();
    raise(SIGSTOP);  // SIGCONT resumes here and queues the repaint
}

}  // namespace

std::unique_ptr<Display> CreateTerminalDisplay(std::string& whyNot) {
    return TerminalDisplay::Create(whyNot);
}

}  // namespace win
