// --on-page and --on-page-end: a program of the sysop's run when a node starts
// paging and when the page ends, to carry the page to a phone, a mailbox or a
// chat. The page's texts reach it only in environment variables: the program
// is started by its path with no shell and no arguments, so no caller's name
// can become a command. At most one run of each program per node at a time,
// and no more than a few runs at once: the rest wait their turn, each on the
// thread of a run that ended. A run that outlasts the time limit is ended, its
// whole process group with it. A run that cannot be started (no process or
// no thread to be had) is logged and counted, and the exporter goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "history/call_tracker.h"

struct PageCommandSettings {
    std::string onPage;       // empty: none
    std::string onPageEnd;    // empty: none
    bool atStart = false;     // also for pages already going at the start
    unsigned timeLimit = 30;  // seconds
    unsigned mostRuns = 4;    // runs going at once; the rest wait in turn
};

class PageCommands {
  public:
    using Log = std::function<void(const std::string&)>;
    PageCommands(PageCommandSettings settings, Log log);
    ~PageCommands();
    PageCommands(const PageCommands&) = delete;
    PageCommands& operator=(const PageCommands&) = delete;

    // Empty when each program named is a file this process may run, else why not.
    static std::string CheckProgram(const std::string& path);

    // A pass's events: starts the programs their pages ask for.
    void Take(const std::vector<HistoryEvent>& events);
    // Ends whatever still runs (within about two seconds) and waits for it;
    // runs still waiting are not started.
    void Stop();

    // Runs that could not be started since the start (no process or no
    // thread to be had).
    std::uint64_t NotStarted() const { return notStarted_.load(); }

  private:
    using Slot = std::pair<int, unsigned>;  // (program, node)
    struct Run {
        Slot slot;
        std::string program;
        std::string what;  // "--on-page PROGRAM for node K", as the log names it
        HistoryEvent event;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void Queue(const std::string& program, const char* option, const HistoryEvent& event);
    void Work(const std::shared_ptr<std::atomic<bool>>& done);
    void RunOne(const Run& run);
    void Watch(int pid, int pidfd, const std::string& what);
    void CountNotStarted(const std::string& what, const std::string& why);

    PageCommandSettings settings_;
    Log log_;
    std::mutex mutex_;
    std::set<Slot> running_;
    std::deque<Run> waiting_;  // in the order the pages came
    unsigned working_ = 0;     // workers alive, each running or about to
    std::vector<Worker> workers_;
    std::atomic<std::uint64_t> notStarted_ = 0;
    int stopFd_ = -1;  // readable once Stop is called
    std::atomic<bool> stopping_ = false;
};
