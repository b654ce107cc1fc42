/*
 * Sleeps in ppoll on up to three descriptors and turns whichever event comes first into a PassWait
 * value. OpenStopSignals has to run beforehand, since WaitForPass learns of a stop by reading the
 * signalfd it returns.
 */
#include "feed/pass_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

int OpenStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // A signalfd receives blocked signals; left unblocked, they would take their default action
    // and end the process.
    if (::pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0) return -1;
    ::signal(SIGPIPE, SIG_IGN);
    return ::signalfd(-1, &stop, SFD_CLOEXEC);
}

PassWait WaitForPass(int stopFd, int watchFd, std::chrono::steady_clock::time_point due,
                     int changeFd) {
    for (;;) {
        // The time left is worked out anew each round, so an interrupted wait does not push back
        // the deadline.
        const auto now = std::chrono::steady_clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - now);
        timespec timeout{};
        // Once due has passed the timeout stays zero: ppoll still looks once, so a pending stop is
        // noticed even when passes run late.
        if (left.count() > 0) {
            timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        }
        // Asking for no events still reports POLLERR and POLLHUP: on the write
        // end of a pipe they mean the reader closed it.
        // Unused entries have a negative descriptor, which poll skips.
        pollfd fds[3] = {{stopFd, POLLIN, 0}, {watchFd, 0, 0}, {changeFd, POLLIN, 0}};
        const int n = ::ppoll(fds, 3, &timeout, nullptr);
        if (n < 0) {
            if (errno == EINTR) continue;
            return PassWait::Due;
        }
        if (n == 0) return PassWait::Due;
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            // Reading takes the signal off the descriptor, so a later wait does not report it
            // again.
            [[maybe_unused]] const ssize_t got = ::read(stopFd, &info, sizeof info);
            return PassWait::Stop;
        }
        if (watchFd >= 0 && (fds[1].revents & (POLLERR | POLLHUP)) != 0) {
            return PassWait::OutputClosed;
        }
        // A closed descriptor would make ppoll return at once each round; -1 makes it skipped.
        if (watchFd >= 0 && (fds[1].revents & POLLNVAL) != 0) watchFd = -1;  // nothing to watch
        if (changeFd >= 0 && (fds[2].revents & POLLIN) != 0) return PassWait::Changed;
        if (changeFd >= 0 && (fds[2].revents & POLLNVAL) != 0) changeFd = -1;
        if (left.count() <= 0) return PassWait::Due;
    }
}
