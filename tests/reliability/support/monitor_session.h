// The real korvane2 in a tmux pane, run from a folder of its own by a shell
// that records what a user's shell would see afterwards: the exit status and
// the terminal's line settings.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/tmux_pane.h"

class MonitorSession {
  public:
    // Starts korvane2 in dir, behind prefix (for example strace and its options).
    MonitorSession(const std::filesystem::path& dir, int cols, int rows,
                   const std::vector<std::string>& prefix = {});

    TmuxPane& pane() { return *pane_; }

    // The program's process id (under a prefix, the prefix's child), or -1.
    pid_t ProgramPid() const;
    // The exit status the shell saw, once the program has ended; 128 + n for
    // signal n.
    std::optional<int> WaitExit(double seconds = 10) const;
    // After the exit: the shell's prompt is back on a clean screen with echo
    // and canonical input on. Empty when so, otherwise what is wrong.
    std::string TerminalProblem() const;

  private:
    std::filesystem::path dir_;
    std::unique_ptr<TmuxPane> pane_;
};

// Waits up to seconds for a file to exist with content.
bool WaitForFile(const std::filesystem::path& path, double seconds);
// The children of a process, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid);
