/*
 * Runs a command in a detached tmux session and works it through tmux's own command line, one
 * client process for each request. The constructor starts a server on a socket of its own and the
 * destructor kills it, so panes do not disturb each other or a tmux the user has open. Input
 * methods return without waiting for the program to react; call WaitFor, WaitGone or WaitUntil
 * before looking at the screen.
 */
#include "tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

namespace {

// The process id keeps test programs running side by side apart, the counter the panes within one:
// "korvane-rel-4242-0", then "korvane-rel-4242-1".
std::string NewSocketName() {
    static std::atomic<int> counter{0};
    return "korvane-rel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Characters, not bytes: the screen is UTF-8.
int CharIndex(const std::string& row, std::size_t byteIndex) {
    int chars = 0;
    for (std::size_t i = 0; i < byteIndex; ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. In "é│x" the x is
        // at byte 5, after two and three bytes, and gets index 2.
        if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++chars;
    }
    return chars;
}

}  // namespace

TmuxPane::TmuxPane(int cols, int rows, const std::filesystem::path& dir, const std::string& command)
    : socket_(NewSocketName()) {
    const std::filesystem::path config = dir / ".tmux.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // tmux reads it. remain-on-exit keeps the pane once the command ends, so its last screen can
    // still be read.
    std::ofstream(config) << "set -g set-clipboard on\nset -g remain-on-exit on\n"
                          << "set -g status off\n";
    const ProcessResult started = RunProcess(
        {TMUX_PATH, "-L", socket_, "-f", config.string(), "new-session", "-d", "-s", target_, "-x",
         std::to_string(cols), "-y", std::to_string(rows), "-c", dir.string(), command});
    if (started.exitCode != 0) throw std::runtime_error("tmux did not start: " + started.err);
}

TmuxPane::~TmuxPane() {
    RunProcess({TMUX_PATH, "-L", socket_, "kill-server"});
}

bool TmuxPane::Available() {
    return ::access(TMUX_PATH, X_OK) == 0;
}

std::string TmuxPane::Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {TMUX_PATH, "-L", socket_});
    // Only the output is passed on; a failed tmux command is not reported.
    return RunProcess(args).out;
}

std::string TmuxPane::Screen() const {
    return Tmux({"capture-pane", "-p", "-t", target_});
}

std::vector<std::string> TmuxPane::Rows() const {
    std::vector<std::string> rows;
    std::istringstream in(Screen());
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

bool TmuxPane::Shows(const std::string& text) const {
    return Screen().find(text) != std::string::npos;
}

bool TmuxPane::WaitUntil(const std::function<bool(const std::string&)>& condition,
                         double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Checked before the clock, so the condition is tried at least once even with 0 seconds,
        // and once more after the last sleep.
        if (condition(Screen())) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool TmuxPane::WaitFor(const std::string& text, double seconds) const {
    return WaitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; },
                     seconds);
}

bool TmuxPane::WaitGone(const std::string& text, double seconds) const {
    return WaitUntil([&](const std::string& s) { return s.find(text) == std::string::npos; },
                     seconds);
}

void TmuxPane::Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", target_};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

void TmuxPane::Type(const std::string& text) const {
    // With -l the text goes out literally: "Enter" is typed as five letters here, but is a key
    // press in Keys.
    Tmux({"send-keys", "-t", target_, "-l", text});
}

void TmuxPane::Click(int col, int row) const {
    // Mouse reports count from 1, column first. Click(4, 2) sends "<0;5;3" twice, ending in M for
    // the press and m for the release.
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    Type("\x1b[<0;" + at + "M");
    Type("\x1b[<0;" + at + "m");
}

void TmuxPane::Resize(int cols, int rows) const {
    Tmux({"resize-window", "-t", target_, "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string TmuxPane::Title() const {
    std::string title = Tmux({"display-message", "-p", "-t", target_, "#{pane_title}"});
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

std::string TmuxPane::Buffers() const {
    return Tmux({"list-buffers"});
}

int RowOf(const std::string& screen, const std::string& text) {
    std::istringstream in(screen);
    int index = 0;
    for (std::string row; std::getline(in, row); ++index) {
        // Counts from 0, as Click expects.
        if (row.find(text) != std::string::npos) return index;
    }
    return -1;
}

int ColumnOf(const std::string& screen, const std::string& text) {
    std::istringstream in(screen);
    for (std::string row; std::getline(in, row);) {
        const std::size_t at = row.find(text);
        // The first row with the text decides, as in RowOf, so the two results name the same
        // place.
        if (at != std::string::npos) return CharIndex(row, at);
    }
    return -1;
}
