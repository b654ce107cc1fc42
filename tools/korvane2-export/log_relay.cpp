#include "log_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/dos/full_io.h"

namespace {

constexpr std::string_view kListenerLine = "korvane2-export: listener: ";
constexpr auto kListenerGap = std::chrono::seconds(1);
constexpr int kPipeBytes = 1 << 20;
constexpr std::size_t kLongestLine = 4096;  // longer lines go out in pieces

using Clock = std::chrono::steady_clock;

struct Relay {
    int in = -1;          // the pipe's read end
    int out = -1;         // the real standard error
    std::string pending;  // a line not yet ended
    Clock::time_point lastListener{};
    unsigned long leftOut = 0;  // listener lines dropped since the last one passed on

    std::atomic<bool> busy{false};  // read from the pipe, not yet passed on
};

// Never freed: the thread may still be writing when the process ends.
Relay* g_relay = nullptr;

void Emit(Relay& r, std::string_view line) {
    WriteFull(r.out, line.data(), line.size());
}

std::string LeftOutText(unsigned long count) {
    return std::string(kListenerLine) + std::to_string(count) +
           " more line(s) of the listener left out in the last second\n";
}

// One whole line (with its line feed): passed on, or counted as left out.
void Pass(Relay& r, std::string_view line, Clock::time_point now) {
    if (line.substr(0, kListenerLine.size()) != kListenerLine) return Emit(r, line);
    if (now - r.lastListener < kListenerGap) {
        ++r.leftOut;
        return;
    }
    r.lastListener = now;
    if (r.leftOut > 0) {
        line.remove_suffix(1);
        Emit(r, std::string(line) + " (and " + std::to_string(r.leftOut) +
                    " more line(s) of the listener left out)\n");
        r.leftOut = 0;
        return;
    }
    Emit(r, line);
}

void TakeLines(Relay& r, Clock::time_point now) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = r.pending.find('\n', start);
        if (end == std::string::npos) break;
        Pass(r, std::string_view(r.pending).substr(start, end + 1 - start), now);
        start = end + 1;
    }
    r.pending.erase(0, start);
    if (r.pending.size() >= kLongestLine) {
        r.pending += '\n';
        Pass(r, r.pending, now);
        r.pending.clear();
    }
}

void Run(Relay& r) {
    char buffer[16384];
    for (;;) {
        // With lines left out, wake when their count is due.
        int timeout = -1;
        if (r.leftOut > 0) {
            const auto due = r.lastListener + kListenerGap - Clock::now();
            timeout = static_cast<int>(
                std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(due).count()));
        }
        pollfd fd{r.in, POLLIN, 0};
        const int n = ::poll(&fd, 1, timeout);
        if (n > 0) r.busy = true;
        const auto now = Clock::now();
        if (n == 0 && r.leftOut > 0 && now - r.lastListener >= kListenerGap) {
            Emit(r, LeftOutText(r.leftOut));
            r.leftOut = 0;
            r.lastListener = now;
            continue;
        }
        if (n <= 0) continue;
        const ssize_t got = ::read(r.in, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            r.busy = false;
            continue;
        }
        if (got <= 0) break;  // every writer has gone
        r.pending.append(buffer, static_cast<std::size_t>(got));
        TakeLines(r, now);
        r.busy = false;
    }
}

}  // namespace

bool StartLogRelay(std::string& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make the log pipe: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);  // a smaller pipe only loses lines sooner
    const int realErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (realErr < 0 || ::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0 ||
        ::dup2(fds[1], STDERR_FILENO) < 0) {
        error = std::string("cannot put the log pipe in place: ") + std::strerror(errno);
        if (realErr >= 0) ::close(realErr);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    ::close(fds[1]);
    g_relay = new Relay();
    g_relay->in = fds[0];
    g_relay->out = realErr;
    std::thread(Run, std::ref(*g_relay)).detach();
    return true;
}

void DrainLogRelay(std::chrono::milliseconds grace) {
    if (g_relay == nullptr) return;
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        int queued = 0;
        if (::ioctl(g_relay->in, FIONREAD, &queued) != 0) return;
        if (queued == 0 && !g_relay->busy) {
            // All out, so the real standard error takes writes: what the
            // process says at its very end (a sanitizer's report) then
            // cannot be lost with the relay.
            ::dup2(g_relay->out, STDERR_FILENO);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
