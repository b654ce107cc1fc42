/*
 * Starts programs with fork and execv and carries their output back over pipes. RunProcess gathers
 * both streams until they close and then reaps the child; BackgroundProcess keeps the child
 * running, hands out its standard output by line and reaps it in Wait or, after a kill, in the
 * destructor.
 */
#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// The pointers borrow from argv, which lives on in the child's copy of memory. execv returns only
// on failure; _exit then leaves without flushing stdio buffers copied from the parent.
[[noreturn]] void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

int WaitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Pipe(int fds[2]) {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
    int out[2];
    int err[2];
    Pipe(out);
    Pipe(err);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::close(out[1]);
        ::close(err[1]);
        Exec(argv);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are drained together: a child stuck on a full error pipe would not close its
    // output, so reading one after the other could hang. End of file can arrive because the parent
    // closed its own write ends above.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe drops out of the set.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    result.exitCode = WaitStatus(pid);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    int out[2];
    Pipe(out);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        Exec(argv);
    }
    ::close(out[1]);
    outFd_ = out[0];
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        WaitStatus(pid_);
    }
    if (outFd_ >= 0) ::close(outFd_);
}

// A chunk may hold several lines or part of one; the remainder waits in pending_ for the next
// call. The timeout starts afresh for each poll, and a last line without a newline is not
// returned.
std::optional<std::string> BackgroundProcess::ReadLine(int timeoutMs) {
    for (;;) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        pollfd fd{outFd_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[256];
        const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void BackgroundProcess::Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

int BackgroundProcess::Wait() {
    if (pid_ <= 0) return -1;
    const int code = WaitStatus(pid_);
    // Forgetting the pid keeps the destructor and Signal from hitting a process that has since
    // been given the same number.
    pid_ = -1;
    return code;
}
