// Signals as input: the handlers of SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGTSTP
// and SIGCONT only write a byte into a pipe, which a back end polls beside its
// own input and turns into Resize and Terminate events. Part of the window
// system so that every back end has the same signals. The terminal opens it
// before ncurses starts, so ncurses keeps its own handlers out of the way (it
// only installs where it finds the default action).
#pragma once

#include <string>

namespace win {

struct PendingSignals {
    bool resized = false;    // SIGWINCH
    bool terminate = false;  // SIGTERM, SIGHUP, SIGINT
    bool suspend = false;    // SIGTSTP, and no SIGCONT since
    bool resumed = false;    // SIGCONT
};

class SignalPipe {
  public:
    SignalPipe() = default;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    ~SignalPipe();

    // One pipe per process; false with a reason when it cannot be had.
    bool Open(std::string& whyNot);
    // Puts the previous handlers back and closes the pipe.
    void Close();

    int ReadFd() const { return readFd_; }
    // Takes every byte that has arrived.
    PendingSignals Drain();

  private:
    int readFd_ = -1;
};

}  // namespace win
