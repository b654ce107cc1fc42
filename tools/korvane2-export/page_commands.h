// --on-page and --on-page-end: a program of the sysop's run when a node starts
// paging and when the page ends, to carry the page to a phone, a mailbox or a
// chat. The page's texts reach it only in environment variables: the program
// is started by its path with no shell and no arguments, so no caller's name
// can become a command. At most one run of each program per node at a time;
// a run that outlasts the time limit is ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/call_tracker.h"

struct PageCommandSettings {
    std::string onPage;       // empty: none
    std::string onPageEnd;    // empty: none
    bool atStart = false;     // also for pages already going at the start
    unsigned timeLimit = 30;  // seconds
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
    // Ends whatever still runs (within about a second) and waits for it.
    void Stop();

  private:
    struct Watcher {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void Start(const std::string& program, const char* option, const HistoryEvent& event);
    void Watch(int pid, int pidfd, std::string what);

    PageCommandSettings settings_;
    Log log_;
    std::mutex mutex_;
    std::map<std::pair<int, unsigned>, int> running_;  // (program, node) -> pid
    std::vector<Watcher> watchers_;
    int stopFd_ = -1;  // readable once Stop is called
    std::atomic<bool> stopping_ = false;
};
