// The floor of an idle tick, as a program of its own to run beside korvane2
// on a terminal of its own: every interval it waits in ppoll on standard
// input until the tick is due, then reads the next node's 189 bytes with one
// pread, round-robin, and does nothing else. Nothing is drawn; input is read
// and dropped. The CPU it costs per tick is what any monitor that polls one
// record a tick must pay; bench/run compares korvane2 against it.
//
// With --calls it makes the calls of the monitor's tick besides: the wait
// covers a second descriptor (a pipe, as the monitor's signal pipe), and each
// tick checks the path for read access before its read. With --scan it makes
// those calls and reads the whole node area, every record, in one read a
// tick: the floor of `korvane2 --scan`. With --look (after --calls) it also
// makes the monitor's look at the path, about once a second: a stat of the
// path and a read of the 6-byte header, as the monitor makes to follow a file
// renamed over its own or a header rewritten in place.
//
//   floor_tick [--calls [--look] | --scan] FILE INTERVAL_MS
//
// It runs until SIGTERM or SIGHUP, or until its terminal goes away.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "usernet/node_record.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void Stop(int) {
    g_stop = 1;
}

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const bool scan = argc == 4 && std::strcmp(argv[1], "--scan") == 0;
    const bool calls = scan || (argc >= 4 && std::strcmp(argv[1], "--calls") == 0);
    if (calls) ++argv, --argc;
    const bool look = calls && !scan && argc == 4 && std::strcmp(argv[1], "--look") == 0;
    if (look) ++argv, --argc;
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_tick [--calls [--look] | --scan] FILE INTERVAL_MS\n");
        return 2;
    }
    const long intervalMs = std::atol(argv[2]);
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0 || intervalMs <= 0) {
        std::perror(argv[1]);
        return 1;
    }
    unsigned char header[kHeaderSize] = {};
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
        std::fprintf(stderr, "floor_tick: %s: no usernet header\n", argv[1]);
        return 1;
    }
    const unsigned nodes = static_cast<unsigned>(header[2] | header[3] << 8);
    if (nodes == 0) return 1;

    struct sigaction action {};
    action.sa_handler = Stop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);

    int signalPipe[2] = {-1, -1};
    if (calls && ::pipe2(signalPipe, O_CLOEXEC) != 0) {
        std::perror("floor_tick: pipe");
        return 1;
    }
    const char* path = argv[1];

    const std::int64_t interval = static_cast<std::int64_t>(intervalMs) * 1'000'000;
    std::int64_t due = NowNs() + interval;
    unsigned k = 0;
    // The monitor counts the interval's milliseconds between its looks.
    long sinceLookMs = 0;
    unsigned char record[kRecordSize];
    std::vector<unsigned char> area(scan ? std::size_t{nodes} * kRecordSize : 0);
    char input[256];
    while (g_stop == 0) {
        // Like the monitor's loop: wait on the terminal with the next tick's
        // due time as the time-out; the next due time counts from the last,
        // so a late tick does not push the rest back.
        const std::int64_t left = due - NowNs();
        if (left > 0) {
            pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
            timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                             static_cast<long>(left % 1'000'000'000)};
            const int ready = ::ppoll(pfd, calls ? 2 : 1, &timeout, nullptr);
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0) {
                if (pfd[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
                if (::read(STDIN_FILENO, input, sizeof input) <= 0) break;
                continue;
            }
            if (NowNs() < due) continue;
        }
        due += interval;
        k = k == nodes ? 1 : k + 1;
        if (calls && ::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) {
            std::perror(path);
            return 1;
        }
        sinceLookMs += intervalMs;
        if (look && sinceLookMs >= 1000) {
            sinceLookMs = 0;
            struct stat named {};
            if (::stat(path, &named) != 0 ||
                ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
                std::fprintf(stderr, "floor_tick: cannot look at %s\n", path);
                return 1;
            }
        }
        if (scan) {
            if (::pread(fd, area.data(), area.size(), static_cast<off_t>(RecordOffset(nodes, 1))) !=
                static_cast<ssize_t>(area.size())) {
                std::fprintf(stderr, "floor_tick: cannot read the node area\n");
                return 1;
            }
        } else if (::pread(fd, record, kRecordSize, static_cast<off_t>(RecordOffset(nodes, k))) !=
                   static_cast<ssize_t>(kRecordSize)) {
            std::fprintf(stderr, "floor_tick: cannot read node %u\n", k);
            return 1;
        }
    }
    ::close(fd);
    return 0;
}
