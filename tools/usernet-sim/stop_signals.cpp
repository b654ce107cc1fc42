#include "stop_signals.h"

#include <cerrno>
#include <cmath>
#include <ctime>

sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

bool WaitForStopSignal(const sigset_t& signals, double seconds) {
    if (seconds <= 0) {
        int taken = 0;
        return sigwait(&signals, &taken) == 0;
    }
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    for (;;) {
        if (sigtimedwait(&signals, nullptr, &timeout) >= 0) return true;
        if (errno == EAGAIN) return false;
        // EINTR from some other signal: the remaining time is not tracked, which
        // only lengthens a wait the caller set for a person to watch.
    }
}
