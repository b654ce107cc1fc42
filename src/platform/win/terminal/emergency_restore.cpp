#include "platform/win/terminal/emergency_restore.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace win::terminal {
namespace {

constexpr std::array<int, 6> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

// The other signals whose default action ends the process (SIGTERM, SIGHUP
// and SIGINT close the program through the signal pipe instead). One that is
// ignored when the terminal is taken (the program ignores SIGXFSZ) is left
// alone. The real-time signals are added at run time.
constexpr std::array<int, 13> kEndingSignals = {SIGUSR1,   SIGUSR2,   SIGALRM, SIGPIPE, SIGXCPU,
                                                SIGVTALRM, SIGPROF,   SIGSYS,  SIGTRAP, SIGPWR,
                                                SIGPOLL,   SIGSTKFLT, SIGXFSZ};
constexpr int kMaxSignal = 65;

volatile sig_atomic_t gArmed = 0;
volatile sig_atomic_t gRan = 0;
int gFd = -1;
termios gShellModes{};
std::array<char, 512> gBytes{};
std::size_t gLength = 0;
std::array<struct sigaction, kFatalSignals.size()> gPrevious{};
bool gAtExitInstalled = false;
bool gHandlersInstalled = false;
// Per signal number: handled by OnEndingSignal, with the action it replaced.
std::array<bool, kMaxSignal> gEnding{};
std::array<struct sigaction, kMaxSignal> gEndingPrevious{};

// A stack of our own, so that a stack overflow can still restore the terminal.
alignas(16) std::array<char, 64 * 1024> gAltStack{};

void Restore() {
    if (!gArmed) return;
    gArmed = 0;
    gRan = 1;
    // Modes first: whoever waits for the process to end finds the tty usable.
    tcsetattr(gFd, TCSANOW, &gShellModes);
    std::size_t done = 0;
    while (done < gLength) {
        const ssize_t n = write(gFd, gBytes.data() + done, gLength - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void OnExit() {
    Restore();
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
    Restore();
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
    }
    // A fault raised by the hardware happens again on return, now with the
    // previous action (a core dump, or a sanitizer's report); a sent signal
    // has to be sent again.
    if (info == nullptr || info->si_code <= 0 || signal == SIGABRT || signal == SIGQUIT) {
        raise(signal);
    }
}

// Sent signals that would end the process with the terminal raw: restore it,
// then end as the signal would have.
void OnEndingSignal(int signal) {
    Restore();
    if (signal > 0 && signal < kMaxSignal) sigaction(signal, &gEndingPrevious[signal], nullptr);
    raise(signal);
}

void ArmEndingSignals() {
    std::vector<int> signals(kEndingSignals.begin(), kEndingSignals.end());
    for (int rt = SIGRTMIN; rt <= SIGRTMAX && rt < kMaxSignal; ++rt) signals.push_back(rt);
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int signal : signals) {
        struct sigaction current {};
        // Only where the default action is in force: a signal the program
        // ignores or handles itself stays as it is.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        if (sigaction(signal, &action, &gEndingPrevious[signal]) == 0) gEnding[signal] = true;
    }
}

void DisarmEndingSignals() {
    for (int signal = 1; signal < kMaxSignal; ++signal) {
        if (!gEnding[signal]) continue;
        sigaction(signal, &gEndingPrevious[signal], nullptr);
        gEnding[signal] = false;
    }
}

void EnsureAltStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t ours{};
    ours.ss_sp = gAltStack.data();
    ours.ss_size = gAltStack.size();
    sigaltstack(&ours, nullptr);
}

}  // namespace

void ArmEmergencyRestore(int fd, const termios& shellModes, std::string_view bytes) {
    gFd = fd;
    gShellModes = shellModes;
    gLength = std::min(bytes.size(), gBytes.size());
    std::memcpy(gBytes.data(), bytes.data(), gLength);
    gRan = 0;
    if (!gAtExitInstalled) {
        gAtExitInstalled = std::atexit(OnExit) == 0;
    }
    EnsureAltStack();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        sigaction(kFatalSignals[i], &action, &gPrevious[i]);
    }
    ArmEndingSignals();
    gHandlersInstalled = true;
    gArmed = 1;
}

void DisarmEmergencyRestore() {
    gArmed = 0;
    if (!gHandlersInstalled) return;
    gHandlersInstalled = false;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        sigaction(kFatalSignals[i], &gPrevious[i], nullptr);
    }
    DisarmEndingSignals();
}

bool EmergencyRestoreRan() {
    return gRan != 0;
}

}  // namespace win::terminal
