// Runs the project's programs as real child processes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs argv to the end, collecting standard output and standard error.
ProcessResult RunProcess(const std::vector<std::string>& argv);

// A child left running: its standard output can be read a line at a time.
class BackgroundProcess {
  public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The next line of its output without the newline, or nullopt at its end
    // or when none arrives within timeoutMs.
    std::optional<std::string> ReadLine(int timeoutMs);
    void Signal(int signal);
    // Waits for it to end; its exit status, or -1.
    int Wait();

  private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string pending_;
};
