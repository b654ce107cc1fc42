/*
 * Runs a program on a pseudo-terminal and lets a test play the user at the other end. The
 * constructor wires the child to the slave side and gives it descriptor 3 for reports, read by
 * line through NextReport; Send and Resize act on the master, while ReadUntil and ReadRest collect
 * the screen output. The parent keeps the slave open too, so the terminal outlives the program and
 * its modes and last output can still be read.
 */
#include "pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr int kTimeoutMs = 10'000;

// Appends what is readable on fd within timeoutMs; false on time-out or end.
bool ReadSome(int fd, std::string& into, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const Options& options) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Taken before the fork, so these are the modes the program has not touched yet.
    tcgetattr(slave_, &initialModes_);
    int reportPipe[2];
    int outPipe[2] = {-1, -1};
    if (pipe(reportPipe) != 0 || (options.stdoutToPipe && pipe(outPipe) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A new session comes first: TIOCSCTTY needs a session leader that has no controlling
        // terminal.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        const int in = options.stdinFromNull ? open("/dev/null", O_RDONLY) : slave_;
        dup2(in, 0);
        dup2(options.stdoutToPipe ? outPipe[1] : slave_, 1);
        if (options.stderrToPty) dup2(slave_, 2);
        dup2(reportPipe[1], 3);
        // Drops the descriptors copied from the parent, such as the master, from 4 to 255; 3 stays
        // for the reports.
        for (int fd = 4; fd < 256; ++fd) close(fd);
        // No core files from the tests that crash on purpose.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (options.term) {
            setenv("TERM", options.term->c_str(), 1);
        } else {
            unsetenv("TERM");
        }
        if (options.noColor) {
            setenv("NO_COLOR", "1", 1);
        } else {
            unsetenv("NO_COLOR");
        }
        // Terminal libraries may let these override the window size, which would hide the rows and
        // columns asked for.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        // Exit code 126 tells a failed chdir from a failed exec, which gives 127. The program is
        // looked up after the directory change, so a relative path with a slash starts from
        // options.dir.
        if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(reportPipe[1]);
    reports_ = reportPipe[0];
    if (options.stdoutToPipe) {
        close(outPipe[1]);
        stdoutPipe_ = outPipe[0];
    }
}

PtyProcess::~PtyProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, reports_, stdoutPipe_}) {
        if (fd >= 0) close(fd);
    }
}

void PtyProcess::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Consumes the output up to and including needle: with "ab>cd" buffered, ">" returns "ab" and
// leaves "cd". On a time-out the text stays buffered for a later search.
std::optional<std::string> PtyProcess::ReadUntil(std::string_view needle) {
    for (;;) {
        if (const auto at = output_.find(needle); at != std::string::npos) {
            std::string before = output_.substr(0, at);
            output_.erase(0, at + needle.size());
            return before;
        }
        if (!ReadSome(master_, output_, kTimeoutMs)) return std::nullopt;
    }
}

std::string PtyProcess::ReadRest() {
    // Bytes on a pty pass through a queue of the kernel's: a sentinel written
    // behind them on the slave side marks where the program's output ends.
    static constexpr std::string_view kSentinel = "<end of output>";
    [[maybe_unused]] const ssize_t n = write(slave_, kSentinel.data(), kSentinel.size());
    return ReadUntil(kSentinel).value_or("<sentinel lost>");
}

std::optional<std::string> PtyProcess::NextReport() {
    for (;;) {
        if (const auto at = reportBuffer_.find('\n'); at != std::string::npos) {
            std::string line = reportBuffer_.substr(0, at);
            reportBuffer_.erase(0, at + 1);
            return line;
        }
        if (!ReadSome(reports_, reportBuffer_, kTimeoutMs)) return std::nullopt;
    }
}

std::string PtyProcess::StdoutPipe() {
    std::string out;
    // A timeout of 0 takes what has already arrived and does not wait for more.
    while (ReadSome(stdoutPipe_, out, 0)) {
    }
    return out;
}

void PtyProcess::Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // A changed size set on the master makes the kernel send SIGWINCH to the terminal's foreground
    // group.
    ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProcess::Signal(int signal) {
    kill(pid_, signal);
}

int PtyProcess::Wait(bool stopped, rusage* usage) {
    int status = 0;
    wait4(pid_, &status, stopped ? WUNTRACED : 0, usage);
    // A stopped child still lives, so its pid is kept for Signal and the destructor. The status
    // returned is the raw wait4 value, not an exit code.
    if (!stopped) pid_ = -1;
    return status;
}

bool PtyProcess::Ended() const {
    siginfo_t info{};
    // WNOWAIT leaves an ended child for Wait to reap. For a running child waitid also returns 0,
    // and the zeroed si_pid shows the difference.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
}

termios PtyProcess::Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
}
