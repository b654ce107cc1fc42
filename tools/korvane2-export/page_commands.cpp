#include "page_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "history/history_json.h"

extern char** environ;

namespace {

constexpr int kGraceMs = 1000;  // between the polite end and the forced one

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The exporter's environment without our own names, then the page's.
std::vector<std::string> PageEnvironment(const HistoryEvent& event, bool ended) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, "KORVANE2_", 9) != 0) env.emplace_back(*e);
    }
    env.push_back("KORVANE2_EVENT=" + std::string(ended ? "page-end" : "page"));
    env.push_back("KORVANE2_NODE=" + std::to_string(event.node));
    env.push_back("KORVANE2_CALLER=" + event.name);
    env.push_back("KORVANE2_HOST=" + HostName());
    if (ended) {
        env.push_back("KORVANE2_PAGE_OUTCOME=" + std::string(PageOutcomeName(event.outcome)));
        env.push_back("KORVANE2_PAGE_ENDED=" + LocalRfc3339(event.at));
    } else {
        env.push_back("KORVANE2_CITY=" + event.city);
        env.push_back("KORVANE2_MESSAGE=" + event.message);
        env.push_back("KORVANE2_PAGE_BEGAN=" + LocalRfc3339(event.at));
    }
    return env;
}

int PidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::string HowItEnded(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

}  // namespace

PageCommands::PageCommands(PageCommandSettings settings, Log log)
    : settings_(std::move(settings)), log_(std::move(log)) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PageCommands::~PageCommands() {
    Stop();
    if (stopFd_ >= 0) ::close(stopFd_);
}

std::string PageCommands::CheckProgram(const std::string& path) {
    if (path.find('/') == std::string::npos) {
        return path + ": give the program's path (it is run with no shell and no search)";
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return path + ": not a regular file";
    if (::access(path.c_str(), X_OK) != 0) return path + ": " + std::strerror(errno);
    return {};
}

void PageCommands::Take(const std::vector<HistoryEvent>& events) {
    for (const HistoryEvent& event : events) {
        if (event.kind == HistoryEvent::Kind::PageBegan && !settings_.onPage.empty() &&
            (!event.atStart || settings_.atStart)) {
            Queue(settings_.onPage, "--on-page", event);
        } else if (event.kind == HistoryEvent::Kind::PageEnded && !settings_.onPageEnd.empty() &&
                   (!event.atStart || settings_.atStart)) {
            // The end of a page whose beginning was not told is not told either.
            Queue(settings_.onPageEnd, "--on-page-end", event);
        }
    }
}

void PageCommands::CountNotStarted(const std::string& what, const std::string& why) {
    const std::uint64_t count = ++notStarted_;
    log_(what + ": " + why + "; not run (" + std::to_string(count) +
         (count == 1 ? " run" : " runs") + " not started so far)");
}

void PageCommands::Queue(const std::string& program, const char* option,
                         const HistoryEvent& event) {
    const bool ended = event.kind == HistoryEvent::Kind::PageEnded;
    Run run{{ended ? 1 : 0, event.node},
            program,
            std::string(option) + " " + program + " for node " + std::to_string(event.node),
            event};
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (running_.count(run.slot) != 0) {
        log_(run.what + ": the last run still goes; not started again");
        return;
    }
    for (Run& waiting : waiting_) {
        if (waiting.slot != run.slot) continue;
        // One run a node and program: the one waiting tells the newest page.
        log_(run.what + ": a run waits already; it takes this page's texts");
        waiting.event = run.event;
        return;
    }
    waiting_.push_back(run);
    if (working_ >= settings_.mostRuns) {
        log_(run.what + ": waits its turn (" + std::to_string(settings_.mostRuns) +
             " runs at once, --on-page-max-runs)");
        return;
    }
    // The threads of workers that have ended are joined here, so that a long
    // life of pages keeps none of them.
    std::erase_if(workers_, [](Worker& w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        workers_.push_back({std::thread([this, done] { Work(done); }), done});
        ++working_;
    } catch (const std::system_error& e) {
        // Under a process limit: a worker that still goes takes it in turn;
        // with none, nothing would.
        if (working_ == 0) {
            waiting_.pop_back();
            CountNotStarted(run.what, std::string("no thread to run it: ") + e.what());
        } else {
            log_(run.what + ": no thread to run it now (" + e.what() + "); waits its turn");
        }
    }
}

// A worker: runs what waits, one run after the other, until nothing does.
void PageCommands::Work(const std::shared_ptr<std::atomic<bool>>& done) {
    for (;;) {
        Run run{};
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || waiting_.empty()) {
                --working_;
                done->store(true);
                return;
            }
            run = std::move(waiting_.front());
            waiting_.pop_front();
            running_.insert(run.slot);
        }
        RunOne(run);
        std::lock_guard finished(mutex_);
        running_.erase(run.slot);
    }
}

void PageCommands::RunOne(const Run& run) {
    const bool ended = run.event.kind == HistoryEvent::Kind::PageEnded;
    const std::vector<std::string> env = PageEnvironment(run.event, ended);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(run.program.c_str()), nullptr};

    // The child starts with no signal blocked and every handler at its
    // default (the exporter blocks its stop signals for its signalfd), in a
    // process group of its own so that the time limit ends its children too,
    // reading nothing.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Its output is dropped (a reply body of curl, say): the exporter's log
    // does not block, and a program writing to it could be refused.
    // Standard error, for what went wrong, goes to the log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, run.program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        CountNotStarted(run.what, std::string("cannot start it: ") + std::strerror(rc));
        return;
    }
    Watch(pid, PidfdOpen(pid), run.what);
}

// Waits for the run: its end, its time limit, or the exporter's stop,
// whichever comes first; then says how it ended.
void PageCommands::Watch(int pid, int pidfd, const std::string& what) {
    auto wait = [&](int ms) {
        if (pidfd < 0) {
            // No pidfd (an old kernel): look every tenth of a second.
            for (int waited = 0; ms < 0 || waited < ms; waited += 100) {
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                        0 &&
                    info.si_pid != 0) {
                    return true;
                }
                pollfd stop{stopFd_, POLLIN, 0};
                if (::poll(&stop, 1, 100) > 0) return false;
            }
            return false;
        }
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        int n;
        while ((n = ::poll(fds, 2, ms)) < 0 && errno == EINTR) {
        }
        return n > 0 && (fds[0].revents & POLLIN) != 0;
    };
    std::string end;
    if (!wait(static_cast<int>(settings_.timeLimit) * 1000)) {
        end = stopping_ ? " at the exporter's stop"
                        : " after its time limit of " + std::to_string(settings_.timeLimit) + " s";
        ::kill(-pid, SIGTERM);
        // The whole grace period, then the whole group, whatever the leader
        // did: a child that ignores SIGTERM outlives a leader that took it.
        // The leader is not waited for until then, so its pid, the group's
        // id, cannot be taken by another process meanwhile.
        ::usleep(kGraceMs * 1000);
        ::kill(-pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pidfd >= 0) ::close(pidfd);
    log_(what + ": " + (end.empty() ? "" : "ended" + end + "; ") + HowItEnded(status));
}

void PageCommands::Stop() {
    std::vector<Worker> workers;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped = waiting_.size();
        waiting_.clear();
        workers.swap(workers_);
    }
    if (dropped > 0) {
        log_(std::to_string(dropped) + " waiting run(s) of --on-page or --on-page-end " +
             "not started: the exporter stops");
    }
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
    }
    for (Worker& worker : workers) worker.thread.join();
}
