/*
 * Runs the program from a bash script in a tmux pane and learns the outcome from files the script
 * leaves in the folder. shell.pid is written before the program starts, status and stty.after once
 * it has ended. SHELL-READY is printed after those, so seeing it on the screen means stty.after
 * can be read.
 */
#include "monitor_session.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child_process.h"

namespace {

// Makes one shell word of any text; a quote inside closes the string, adds an escaped quote and
// reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool WaitForFile(const std::filesystem::path& path, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::error_code error;
        // A shell redirection creates its file empty before the command writes, so existence alone
        // is not enough. On failure file_size returns the largest value, which is why error is
        // checked as well.
        if (std::filesystem::file_size(path, error) > 0 && !error) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
    const std::string self = std::to_string(pid);
    std::istringstream in(ReadText("/proc/" + self + "/task/" + self + "/children"));
    std::vector<pid_t> children;
    for (pid_t child; in >> child;) children.push_back(child);
    return children;
}

MonitorSession::MonitorSession(const std::filesystem::path& dir, int cols, int rows,
                               const std::vector<std::string>& prefix)
    : dir_(dir) {
    std::string program;
    for (const std::string& word : prefix) program += Quoted(word) + " ";
    program += Quoted(KORVANE2_PATH);
    // The echo of $? must directly follow the program, or it would record another command's
    // status. The sleep keeps the pane's shell alive so the screen can still be read.
    const std::string script = "echo $$ > shell.pid; " + program +
                               "; echo $? > status; stty -a > stty.after; "
                               "printf '\\nSHELL-READY\\n'; sleep 600";
    // The script is quoted as a whole although its words are quoted already, because one shell
    // unwraps it before bash parses it.
    pane_ = std::make_unique<TmuxPane>(
        cols, rows, dir,
        "env TERM=xterm-256color LANG=C.UTF-8 bash --norc --noprofile -c " + Quoted(script));
}

pid_t MonitorSession::ProgramPid() const {
    if (!WaitForFile(dir_ / "shell.pid", 5)) return -1;
    const pid_t shell = std::stoi(ReadText(dir_ / "shell.pid"));
    // The shell writes its id before it starts the program, so there may be no child yet; 100
    // tries 20 ms apart give it about two seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<pid_t> children = ChildrenOf(shell);
        if (!children.empty()) return children.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::optional<int> MonitorSession::WaitExit(double seconds) const {
    if (!WaitForFile(dir_ / "status", seconds)) return std::nullopt;
    return std::stoi(ReadText(dir_ / "status"));
}

std::string MonitorSession::TerminalProblem() const {
    if (!pane_->WaitFor("SHELL-READY", 5)) return "the shell did not come back";
    if (pane_->Shows("Korvane/2 v1.12")) return "the monitor's screen is still showing";
    std::istringstream stty(ReadText(dir_ / "stty.after"));
    bool echo = false, canonical = false;
    for (std::string setting; stty >> setting;) {
        // stty prints a setting that is off with a leading dash, so comparing whole words keeps
        // "-echo" from counting as "echo".
        echo = echo || setting == "echo";
        canonical = canonical || setting == "icanon";
    }
    if (!echo) return "echo not restored";
    if (!canonical) return "canonical input not restored";
    return "";
}
