#include "platform/win/terminal/emergency_restore.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace win::terminal {
namespace {

constexpr std::array<int, 6> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

volatile sig_atomic_t gArmed = 0;
volatile sig_atomic_t gRan = 0;
int gFd = -1;
termios gShellModes{};
std::array<char, 512> gBytes{};
std::size_t gLength = 0;
std::array<struct sigaction, kFatalSignals.size()> gPrevious{};
bool gAtExitInstalled = false;
bool gHandlersInstalled = false;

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
}

bool EmergencyRestoreRan() {
    return gRan != 0;
}

}  // namespace win::terminal
