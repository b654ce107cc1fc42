// How old the oldest line on korvane2's screen is while `usernet-sim run`
// rewrites the records: the simulator stamps every record with a run-wide
// sequence number ("seq 123 st 44 sum ..." in the message), and the list
// shows it. This program reads the usernet file every 2 ms to learn when each
// sequence number was first in the file, and captures the tmux pane the
// monitor runs in every --every ms; a line showing sequence s at capture time
// t is t minus the time s was written old. It prints key=value lines:
//
//   captures      captures taken after the warm-up
//   lines         node lines with a stamp, over all captures
//   oldest_ms     the oldest line seen in any capture
//   p50_ms        the median over the captures of each capture's oldest line
//   mean_ms       the mean age of a line
//   unstamped     lines with no stamp (placeholders, lines cut short)
//   over_limit    captures whose oldest line was older than --limit ms
//
//   stale_meter --file USERNET --socket TMUX_SOCKET --target PANE
//               [--seconds S] [--warmup S] [--every MS] [--limit MS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_stamp.h"
#include "usernet/node_record.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string file, socket, target;
    double seconds = 20;
    double warmup = 5;
    long everyMs = 100;
    double limitMs = 0;
};

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: stale_meter --file USERNET --socket TMUX_SOCKET --target PANE "
                 "[--seconds S] [--warmup S] [--every MS] [--limit MS]\n");
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) Usage();
        const char* value = argv[++i];
        if (arg == "--file") {
            o.file = value;
        } else if (arg == "--socket") {
            o.socket = value;
        } else if (arg == "--target") {
            o.target = value;
        } else if (arg == "--seconds") {
            o.seconds = std::atof(value);
        } else if (arg == "--warmup") {
            o.warmup = std::atof(value);
        } else if (arg == "--limit") {
            o.limitMs = std::atof(value);
        } else if (arg == "--every") {
            o.everyMs = std::atol(value);
        } else {
            Usage();
        }
    }
    if (o.file.empty() || o.socket.empty() || o.target.empty()) Usage();
    return o;
}

// The number after "seq " in text, or 0.
unsigned long SequenceIn(const std::string& text, std::size_t from = 0) {
    const std::size_t at = text.find("seq ", from);
    if (at == std::string::npos) return 0;
    return std::strtoul(text.c_str() + at + 4, nullptr, 10);
}

// When each sequence number was first seen in the file: the newest sequence
// of an intact record, each time it grew.
class WriteTimes {
  public:
    void Note(Clock::time_point at, unsigned long sequence) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!samples_.empty() && samples_.back().sequence >= sequence) return;
        samples_.push_back({at, sequence});
    }
    // The time sequence was first seen; false when it was before the first sample.
    bool WrittenAt(unsigned long sequence, Clock::time_point& at) const {
        std::lock_guard<std::mutex> hold(mutex_);
        if (samples_.empty()) return false;
        const auto it =
            std::lower_bound(samples_.begin(), samples_.end(), sequence,
                             [](const Sample& s, unsigned long seq) { return s.sequence < seq; });
        if (it == samples_.end()) {
            at = samples_.back().at;  // newer than the last sample: just written
            return true;
        }
        at = it->at;
        return it != samples_.begin() || it->sequence == sequence;
    }

  private:
    struct Sample {
        Clock::time_point at;
        unsigned long sequence;
    };
    mutable std::mutex mutex_;
    std::vector<Sample> samples_;
};

void SampleFile(int fd, unsigned nodes, WriteTimes& times, const std::atomic<bool>& stop) {
    const std::uint64_t base = RecordBase(nodes);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(nodes) * kRecordSize);
    while (!stop) {
        const Clock::time_point at = Clock::now();
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(base));
        unsigned long newest = 0;
        for (unsigned k = 1; got == static_cast<ssize_t>(bytes.size()) && k <= nodes; ++k) {
            RecordImage image{};
            std::memcpy(image.data(), &bytes[(k - 1) * kRecordSize], kRecordSize);
            const NodeRecord record = DecodeNodeRecord(image);
            if (CheckStamp(k, record) != StampCheck::Good) continue;
            newest = std::max(newest, SequenceIn(std::string(record.message)));
        }
        if (newest > 0) times.Note(at, newest);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string Capture(const Options& o) {
    const std::string command =
        "tmux -f /dev/null -L '" + o.socket + "' capture-pane -p -t '" + o.target + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    char buffer[8192];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    const int fd = ::open(o.file.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char header[kHeaderSize] = {};
    if (fd < 0 || ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
        std::perror(o.file.c_str());
        return 1;
    }
    const unsigned nodes = static_cast<unsigned>(header[2] | header[3] << 8);

    WriteTimes times;
    std::atomic<bool> stop{false};
    std::thread sampler(SampleFile, fd, nodes, std::ref(times), std::cref(stop));

    const Clock::time_point start = Clock::now();
    const auto measureFrom = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(o.warmup));
    const auto end = measureFrom + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(o.seconds));
    std::this_thread::sleep_until(measureFrom);

    std::vector<double> oldestPerCapture;
    double sum = 0;
    unsigned long lines = 0, unstamped = 0;
    for (auto next = Clock::now(); next < end; next += std::chrono::milliseconds(o.everyMs)) {
        std::this_thread::sleep_until(next);
        const std::string screen = Capture(o);
        const Clock::time_point at = Clock::now();  // the latest the screen can be from
        double oldest = 0;
        std::size_t from = 0;
        while (from < screen.size()) {
            std::size_t eol = screen.find('\n', from);
            if (eol == std::string::npos) eol = screen.size();
            const std::string row = screen.substr(from, eol - from);
            from = eol + 1;
            if (row.find("Node ") == std::string::npos) continue;
            const unsigned long sequence = SequenceIn(row);
            Clock::time_point written{};
            if (sequence == 0 || !times.WrittenAt(sequence, written)) {
                ++unstamped;
                continue;
            }
            const double age = Ms(at - written);
            oldest = std::max(oldest, age);
            sum += age;
            ++lines;
        }
        oldestPerCapture.push_back(oldest);
    }
    stop = true;
    sampler.join();
    ::close(fd);

    std::vector<double> sorted = oldestPerCapture;
    std::sort(sorted.begin(), sorted.end());
    std::printf("captures=%zu\n", sorted.size());
    std::printf("lines=%lu\n", lines);
    std::printf("oldest_ms=%.1f\n", sorted.empty() ? -1.0 : sorted.back());
    std::printf("p50_ms=%.1f\n", sorted.empty() ? -1.0 : sorted[sorted.size() / 2]);
    std::printf("mean_ms=%.1f\n", lines ? sum / static_cast<double>(lines) : -1.0);
    std::printf("unstamped=%lu\n", unstamped);
    std::printf("over_limit=%ld\n",
                static_cast<long>(std::count_if(sorted.begin(), sorted.end(),
                                                [&](double ms) { return ms > o.limitMs; })));
    return 0;
}
