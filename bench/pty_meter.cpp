// Runs a program on a pseudo-terminal of its own and measures what it sends
// the terminal, how long it takes to draw its first screen, and what it costs:
//
//   pty_meter [--cols N] [--rows N] [--dir DIR] [--seconds S] [--marker TEXT]
//             [--at MS COMMAND]... [--dump FILE] [--grandchild] -- PROGRAM [ARG...]
//
// The program runs with TERM=xterm-256color (unless TERM names another) on a
// cols x rows terminal set with TIOCSWINSZ before it starts. --marker ends the
// start-up: the first time TEXT shows in the output. Everything after it up to
// the end of the run is the steady state; its output is grouped into bursts
// (bytes with less than 20 ms between them: one turn of the program's loop).
// --at runs COMMAND through /bin/sh MS milliseconds after the marker (or after
// the start without one) and counts the bursts from then on on their own.
// After S seconds (from the marker, or from the start) the program gets
// SIGTERM. --dump writes the steady state's bursts to FILE, one a line, with
// control characters shown as \e, \r, \n and \xNN. With --grandchild, SIGTERM
// goes to PROGRAM's child (the program under a tracer such as strace), so
// that the tracer sees it end as it would on its own. It prints key=value
// lines:
//
//   marker_ms     exec to the marker (-1: never seen)
//   bytes_startup bytes up to and including the read that held the marker
//   bytes_steady  bytes from then until SIGTERM
//   bursts        bursts in the steady state, and burst_max their largest
//   bursts_at     the bursts after the --at commands, as a list of sizes
//   cpu_s         user + system seconds of the program and the children it
//                 waited for (wait4), whole run
//   cpu_steady_s  the program's own user + system seconds in the steady
//                 state (/proc/PID/stat)
//   maxrss_kb     peak resident set of the program (wait4)
//   exit          the program's exit status (or 128 + signal)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kBurstGap = std::chrono::milliseconds(20);
constexpr auto kDrainLimit = std::chrono::seconds(5);

struct TimedCommand {
    long ms = 0;
    std::string command;
    bool done = false;
};

struct Options {
    unsigned short cols = 132;
    unsigned short rows = 40;
    std::string dir;
    double seconds = 10;
    std::string marker;
    std::string dump;         // where the steady state's bursts are written, one per line
    bool grandchild = false;  // end the program's own child instead (a tracer's tracee)
    std::vector<TimedCommand> at;
    std::vector<std::string> argv;
};

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: pty_meter [--cols N] [--rows N] [--dir DIR] [--seconds S] "
                 "[--marker TEXT] [--at MS COMMAND]... [--dump FILE] [--grandchild] -- PROGRAM "
                 "[ARG...]\n");
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    int i = 1;
    auto value = [&]() -> char* {
        if (i + 1 >= argc) Usage();
        return argv[++i];
    };
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        } else if (arg == "--cols") {
            o.cols = static_cast<unsigned short>(std::atoi(value()));
        } else if (arg == "--rows") {
            o.rows = static_cast<unsigned short>(std::atoi(value()));
        } else if (arg == "--dir") {
            o.dir = value();
        } else if (arg == "--seconds") {
            o.seconds = std::atof(value());
        } else if (arg == "--grandchild") {
            o.grandchild = true;
        } else if (arg == "--dump") {
            o.dump = value();
        } else if (arg == "--marker") {
            o.marker = value();
        } else if (arg == "--at") {
            TimedCommand c;
            c.ms = std::atol(value());
            c.command = value();
            o.at.push_back(c);
        } else {
            Usage();
        }
    }
    for (; i < argc; ++i) o.argv.push_back(argv[i]);
    if (o.argv.empty()) Usage();
    return o;
}

// utime + stime of a live process, in seconds.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields from the 3rd (state); utime and stime are the 14th and 15th.
    for (int n = 3; n <= 15 && (fields >> field); ++n) {
        if (n == 14) utime = std::stoull(field);
        if (n == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The first child of pid found in /proc, or pid itself when it has none.
pid_t ChildOf(pid_t pid) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        long ppid = 0;
        if (fields >> state >> ppid && ppid == pid) return static_cast<pid_t>(std::stol(name));
    }
    return pid;
}

void RunShell(const std::string& command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
}

// One burst a line, readable: escapes and control characters spelt out.
void WriteDump(const std::string& path, const std::vector<std::string>& bursts) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return;
    for (const std::string& b : bursts) {
        std::fprintf(out, "%zu: ", b.size());
        for (const char c : b) {
            const auto u = static_cast<unsigned char>(c);
            if (u == 0x1B) {
                std::fputs("\\e", out);
            } else if (u == '\r') {
                std::fputs("\\r", out);
            } else if (u == '\n') {
                std::fputs("\\n", out);
            } else if (u < 0x20 || u == 0x7F) {
                std::fprintf(out, "\\x%02X", u);
            } else {
                std::fputc(c, out);
            }
        }
        std::fputc('\n', out);
    }
    std::fclose(out);
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);

    // Bursts of the steady state, and those after the timed commands.
    std::vector<std::string> bursts;
    std::size_t firstBurstAt = SIZE_MAX;  // the first burst after the --at commands
    std::size_t bytesStartup = 0;
    std::size_t bytesSteady = 0;
    double markerMs = -1;
    double cpuAtMarker = 0;
    double cpuAtEnd = 0;

    PtyProcess::Options run;
    run.cols = o.cols;
    run.rows = o.rows;
    run.dir = o.dir;
    run.stderrToPty = true;  // all the program writes counts
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string(term) != "dumb") run.term = term;
    const Clock::time_point start = Clock::now();
    PtyProcess program(o.argv, run);
    const pid_t child = program.Pid();
    const int master = program.Terminal();

    const bool wantMarker = !o.marker.empty();
    bool steady = !wantMarker;
    Clock::time_point base = start;  // where --seconds and --at count from
    Clock::time_point lastRead{};
    bool inBurst = false;
    bool afterAt = false;
    std::string tail;  // the end of the output, to find the marker across reads
    bool terminated = false;
    Clock::time_point termAt{};
    char buffer[65536];

    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!terminated) {
            for (TimedCommand& c : o.at) {
                if (steady && !c.done && now >= base + std::chrono::milliseconds(c.ms)) {
                    RunShell(c.command);
                    c.done = true;
                    afterAt = true;
                    inBurst = false;
                }
            }
            const auto deadline = base + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(o.seconds));
            if (now >= deadline) {
                cpuAtEnd = ProcessCpuSeconds(child);
                ::kill(o.grandchild ? ChildOf(child) : child, SIGTERM);
                terminated = true;
                termAt = now;
            }
        } else if (now - termAt > kDrainLimit) {
            ::kill(child, SIGKILL);
        }

        struct pollfd pfd {
            master, POLLIN, 0
        };
        const int ready = ::poll(&pfd, 1, 5);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (program.Ended()) break;  // and all it wrote has been read
            continue;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        const Clock::time_point at = Clock::now();
        const auto got = static_cast<std::size_t>(n);
        if (terminated) continue;  // the restore on exit is not the steady state
        if (!steady) {
            bytesStartup += got;
            tail.append(buffer, got);
            if (tail.find(o.marker) != std::string::npos) {
                steady = true;
                markerMs = Ms(at - start);
                base = at;
                cpuAtMarker = ProcessCpuSeconds(child);
                lastRead = at;
                inBurst = true;
                continue;
            }
            if (tail.size() > o.marker.size()) tail.erase(0, tail.size() - o.marker.size());
            continue;
        }
        const bool sameBurst = inBurst && at - lastRead < kBurstGap;
        inBurst = true;
        lastRead = at;
        if (sameBurst && bursts.empty()) {
            bytesStartup += got;  // the rest of the first screen
            continue;
        }
        bytesSteady += got;
        if (!sameBurst) {
            bursts.emplace_back();
            if (afterAt) firstBurstAt = std::min(firstBurstAt, bursts.size() - 1);
        }
        bursts.back().append(buffer, got);
    }

    struct rusage usage {};
    const int status = program.Wait(false, &usage);
    if (!terminated) cpuAtEnd = -1;

    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("marker_ms=%.2f\n", markerMs);
    std::printf("bytes_startup=%zu\n", bytesStartup);
    std::printf("bytes_steady=%zu\n", bytesSteady);
    std::printf("bursts=%zu\n", bursts.size());
    std::size_t most = 0;
    for (const std::string& b : bursts) most = std::max(most, b.size());
    std::printf("burst_max=%zu\n", most);
    std::printf("bursts_at=");
    for (std::size_t i = firstBurstAt; i < bursts.size(); ++i) {
        std::printf("%s%zu", i > firstBurstAt ? "," : "", bursts[i].size());
    }
    std::printf("\n");
    if (!o.dump.empty()) WriteDump(o.dump, bursts);
    std::printf("cpu_s=%.4f\n", cpu);
    std::printf("cpu_steady_s=%.4f\n", cpuAtEnd >= 0 ? cpuAtEnd - cpuAtMarker : -1.0);
    std::printf("maxrss_kb=%ld\n", usage.ru_maxrss);
    std::printf("exit=%d\n", exitStatus);
    return 0;
}
