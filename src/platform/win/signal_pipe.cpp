/*
 * Carries signals from an asynchronous handler to the message loop as bytes in a pipe. Open makes
 * the pipe and installs the handler, Drain folds the waiting bytes into one PendingSignals, and
 * Close undoes Open. A handler has no object to work on, so the write end and the terminate flag
 * are globals, and only one pipe can be open at a time. WinTerminateRequested reads the flag
 * directly, so code that does not return to the loop can see a request before Drain runs.
 */
#include "platform/win/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/win/win.h"

namespace win {
namespace {

struct Watched {
    int signal;
    char byte;
};

constexpr std::array<Watched, 6> kWatched = {{
    {SIGWINCH, 'W'},
    {SIGTERM, 'T'},
    {SIGHUP, 'T'},
    {SIGINT, 'T'},
    {SIGTSTP, 'Z'},
    {SIGCONT, 'C'},
}};

volatile sig_atomic_t gWriteFd = -1;
volatile sig_atomic_t gTerminateRequested = 0;
// Parallel to kWatched: entry i holds the action that Close restores for signal i.
std::array<struct sigaction, kWatched.size()> gPrevious{};

void OnSignal(int signal) {
    // write can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    for (const Watched& w : kWatched) {
        if (w.signal == signal && gWriteFd >= 0) {
            if (w.byte == 'T') gTerminateRequested = 1;
            // Only a loop that stopped reading could fill the pipe; then the
            // byte is dropped rather than the handler blocking.
            [[maybe_unused]] const ssize_t n = write(gWriteFd, &w.byte, 1);
        }
    }
    errno = savedErrno;
}

}  // namespace

SignalPipe::~SignalPipe() {
    Close();
}

bool SignalPipe::Open(std::string& whyNot) {
    if (gWriteFd >= 0) {
        whyNot = "the terminal is already in use by this process";
        return false;
    }
    int fds[2];
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and Drain's read fails on
    // an empty one, which ends its loop.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        whyNot = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    readFd_ = fds[0];
    gWriteFd = fds[1];
    gTerminateRequested = 0;

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kWatched.size(); ++i) {
        sigaction(kWatched[i].signal, &action, &gPrevious[i]);
    }
    return true;
}

// The handlers go back first and gWriteFd is cleared before the close, so no late signal writes to
// a closed or reused descriptor. A second call does nothing.
void SignalPipe::Close() {
    if (readFd_ < 0) return;
    for (std::size_t i = 0; i < kWatched.size(); ++i) {
        sigaction(kWatched[i].signal, &gPrevious[i], nullptr);
    }
    const int writeFd = gWriteFd;
    gWriteFd = -1;
    close(writeFd);
    close(readFd_);
    readFd_ = -1;
}

// Order counts: "ZC" leaves suspend false, "CZ" leaves it true; resumed is true in both.
PendingSignals SignalPipe::Drain() {
    PendingSignals pending;
    char bytes[64];
    ssize_t n;
    while ((n = read(readFd_, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            switch (bytes[i]) {
                case 'W':
                    pending.resized = true;
                    break;
                case 'T':
                    pending.terminate = true;
                    break;
                // Only a stop that no SIGCONT followed is still asked for: a
                // pair that came while the loop was busy (a lock wait) leaves
                // the program running.
                case 'Z':
                    pending.suspend = true;
                    break;
                case 'C':
                    pending.suspend = false;
                    pending.resumed = true;
                    break;
                default:
                    break;
            }
        }
    }
    return pending;
}

}  // namespace win

BOOL WinTerminateRequested() {
    return win::gTerminateRequested != 0 ? TRUE : FALSE;
}
