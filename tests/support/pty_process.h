// A program run on a pseudo-terminal of our own, for tests that look at the
// bytes it sends the terminal and type at it, and for bench/pty_meter. The
// child's descriptor 3 is a pipe for its reports; its standard error stays the
// caller's unless stderrToPty.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PtyProcess {
  public:
    struct Options {
        std::optional<std::string> term = "xterm-256color";  // nullopt: TERM unset
        bool stdinFromNull = false;
        bool stdoutToPipe = false;
        bool stderrToPty = false;
        int rows = 25;
        int cols = 80;
        std::string dir;       // where the program starts; empty: here
        bool noColor = false;  // NO_COLOR=1; otherwise NO_COLOR is unset
    };

    PtyProcess(const std::vector<std::string>& argv, const Options& options);
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;
    ~PtyProcess();

    // Types at the program.
    void Send(std::string_view bytes);
    // What the program sent the terminal before `needle`, which is consumed;
    // nullopt when it has not appeared within a few seconds.
    std::optional<std::string> ReadUntil(std::string_view needle);
    // Everything the program sent the terminal up to now; call after Wait.
    std::string ReadRest();
    // The next line of the program's reports, without the newline.
    std::optional<std::string> NextReport();
    // What reached the standard-output pipe (Options::stdoutToPipe).
    std::string StdoutPipe();

    void Resize(int rows, int cols);
    void Signal(int signal);
    // Waits for the program to end (or stop, with stopped = true); the wait status.
    // With usage, what the program and the children it waited for used.
    int Wait(bool stopped = false, rusage* usage = nullptr);
    // Whether the program has ended, without waiting and without reaping it.
    bool Ended() const;

    pid_t Pid() const { return pid_; }
    // The terminal's side the program's output comes out of, for a caller
    // that times the reads itself.
    int Terminal() const { return master_; }
    // The terminal's modes now, and as they were before the program started.
    termios Modes() const;
    const termios& InitialModes() const { return initialModes_; }

  private:
    bool Fill(int timeoutMs);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int reports_ = -1;
    int stdoutPipe_ = -1;
    termios initialModes_{};
    std::string output_;
    std::string reportBuffer_;
};
