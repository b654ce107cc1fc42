// One timer tick of the real program against the floor of what a tick must
// do, in the same process. Run with random interleaving and repetitions so
// that both sides see the same machine:
//
//   tick_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//
// Floor: the read access check, the lock probe and the 189-byte read of the
// next node, and its status line; what PollNextNode cannot do without.
// Tick: the program itself (start-up, MainWindowProc, the list box) on the
// headless screen, driven through its own message loop: each time the loop
// would wait, the clock moves on by one interval, so each turn of the loop is
// one WM_TIMER (PollNextNode and the list update), the WM_PAINT of the list
// box, and the composition and flush of the changed cells.
// Start-up: from the program's start to its first full screen, by node count,
// to show how the fill grows with N.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_state.h"
#include "bench_files.h"
#include "platform/dos/doscalls.h"
#include "platform/win/headless/headless_display.h"
#include "platform/win/win.h"
#include "settings/settings_file.h"
#include "shell/find_field.h"
#include "shell/node_view.h"
#include "shell/startup.h"
#include "usernet/node_record.h"
#include "usernet/status_line.h"

namespace {

constexpr int kCols = 132;
constexpr int kRows = 40;
constexpr LONG kIntervalMs = 1000;

// The program ends here at WM_QUIT from the screen's script, not through its
// quit sequence, so the usernet file it opened is closed for it.
int RunProgram() {
    const int status = RunKorvane();
    if (g_app.usernetFile != NULLHFILE) DosClose(g_app.usernetFile);
    g_app.usernetFile = NULLHFILE;
    return status;
}

// One scratch directory per node count and screen for the whole run: the
// usernet file and the settings with the frame over the whole screen.
struct Site {
    TempDir dir;
    std::string usernet;
    Site(unsigned nodes, int cols, int rows) : usernet(dir.File("usernet.dat")) {
        WriteUsernetFile(usernet, nodes);
        WriteSettingsFile(dir.File(kSettingsFileName), usernet, kIntervalMs, cols, rows);
    }
};

Site& SiteFor(unsigned nodes, int cols = kCols, int rows = kRows) {
    static std::map<std::tuple<unsigned, int, int>, std::unique_ptr<Site>> sites;
    std::unique_ptr<Site>& site = sites[{nodes, cols, rows}];
    if (!site) site = std::make_unique<Site>(nodes, cols, rows);
    return *site;
}

// Runs the program in the site's folder on a cols x rows headless screen
// with a script of one step.
bool RunOn(Site& site, int cols, int rows, win::HeadlessDisplay::Step step, bool scan = false) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(site.dir.path());
    g_app = AppState{};
    g_app.scanEveryNode = scan;
    win::HeadlessDisplay& screen = win::UseHeadlessDisplay(cols, rows);
    screen.Then(std::move(step));
    const int status = RunProgram();
    std::filesystem::current_path(before);
    return status == 0;
}

void BM_Floor(benchmark::State& state) {
    const unsigned nodes = static_cast<unsigned>(state.range(0));
    Site& site = SiteFor(nodes);
    HFILE file = NULLHFILE;
    if (DosOpenUsernet(site.usernet.c_str(), &file) != NO_ERROR) {
        state.SkipWithError("cannot open the usernet file");
        return;
    }
    unsigned k = 0;
    for (auto _ : state) {
        k = k == nodes ? 1 : k + 1;
        if (DosQueryPathInfo(site.usernet.c_str(), ACCESS_READ) != NO_ERROR) {
            state.SkipWithError("access check failed");
            break;
        }
        const std::uint64_t offset = RecordOffset(nodes, k);
        RecordImage image{};
        ULONG got = 0;
        if (DosRangeWriteLocked(file, offset, kRecordSize) ||
            DosReadAt(file, offset, image.data(), kRecordSize, &got) != NO_ERROR ||
            got != kRecordSize) {
            state.SkipWithError("read failed");
            break;
        }
        std::string line = BuildStatusLine(k, DecodeNodeRecord(image));
        benchmark::DoNotOptimize(line.data());
        benchmark::ClobberMemory();
    }
    DosClose(file);
}

// Each step of the screen's script is one tick boundary: it counts the tick
// and lets one interval pass. The first `untimed` ticks come before the first
// KeepRunning, which starts the clock. When the benchmark has its
// iterations, the script ends, which makes the display post WM_QUIT.
struct TickStep {
    benchmark::State* state;
    unsigned untimed = 0;
    void operator()(win::HeadlessDisplay& display) const {
        TickStep next = *this;
        if (next.untimed > 0) {
            --next.untimed;
        } else if (!state->KeepRunning()) {
            return;
        }
        display.Advance(kIntervalMs);
        display.Then(next);
    }
};

// Ticks that change nothing on the screen: every line already shows its
// node's record. The first pass, which replaces every placeholder line, is
// left out of the time: at 65535 nodes it would be most of the ticks timed.
// Arguments: nodes, columns, rows.
void BM_Tick(benchmark::State& state) {
    const unsigned nodes = static_cast<unsigned>(state.range(0));
    const int cols = static_cast<int>(state.range(1));
    const int rows = static_cast<int>(state.range(2));
    if (!RunOn(SiteFor(nodes, cols, rows), cols, rows, TickStep{&state, nodes + 1})) {
        state.SkipWithError("the program did not end normally");
    }
}

// Ticks that each redraw one line. Before each tick that polls a node in
// view, that node's status is switched (a NoCaller line becomes an In DOOR
// one and back), so the poll finds a new line; the write happens between
// ticks, outside the time. Arguments: columns, rows (64 nodes).
void BM_TickChangingALine(benchmark::State& state) {
    const int cols = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    constexpr unsigned kNodes = 64;
    // Lines in view: under the title and menu bars, above the scroll bar.
    const unsigned inView = static_cast<unsigned>(std::min(rows - 4, static_cast<int>(kNodes)));
    Site& site = SiteFor(kNodes, cols, rows);
    HFILE writer = NULLHFILE;
    if (DosOpenUsernet(site.usernet.c_str(), &writer) != NO_ERROR) {
        state.SkipWithError("cannot open the usernet file");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration timed{};
    long timedTicks = 0;
    Clock::time_point tickStart{};
    bool timing = false;
    std::function<void(win::HeadlessDisplay&)> step = [&](win::HeadlessDisplay& d) {
        const Clock::time_point now = Clock::now();
        if (timing) {
            timed += now - tickStart;
            ++timedTicks;
            timing = false;
        }
        if (!state.KeepRunning()) return;
        const unsigned next = g_app.pollCursor > kNodes ? 1 : g_app.pollCursor;
        if (next <= inView) {
            const std::uint64_t at = RecordOffset(kNodes, next) + kStatusOffset;
            UCHAR status = 0;
            ULONG done = 0;
            DosReadAt(writer, at, &status, 1, &done);
            status = status == ' ' ? 'D' : ' ';
            DosWriteAt(writer, at, &status, 1, &done);
            timing = true;
        }
        d.Advance(kIntervalMs);
        d.Then(step);
        tickStart = Clock::now();
    };
    if (!RunOn(site, cols, rows, step)) state.SkipWithError("the program did not end normally");
    DosClose(writer);
    if (timedTicks > 0) {
        state.counters["tick_ns"] = benchmark::Counter(
            std::chrono::duration<double, std::nano>(timed).count() / timedTicks);
    }
}

// Start-up to the first full screen on the headless display: WinInitialize,
// the settings, the frame, the header, the list filled with N lines, the first
// poll, the paint and the flush; the first time the loop would wait ends it.
void BM_StartUp(benchmark::State& state) {
    const unsigned nodes = static_cast<unsigned>(state.range(0));
    Site& site = SiteFor(nodes);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto shown = start;
        if (!RunOn(site, kCols, kRows,
                   [&shown](win::HeadlessDisplay&) { shown = std::chrono::steady_clock::now(); })) {
            state.SkipWithError("the program did not end normally");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
}

}  // namespace

// The same ticks with --scan: each reads every node at once (one read of the
// node area, one comparison with the records shown), against the round-robin tick above at
// the same node counts. Argument: nodes (132x40).
void BM_ScanTick(benchmark::State& state) {
    const unsigned nodes = static_cast<unsigned>(state.range(0));
    if (!RunOn(SiteFor(nodes), kCols, kRows, TickStep{&state, 1}, true)) {
        state.SkipWithError("the program did not end normally");
    }
}

// The floor of a --scan tick: the one read of the whole node area it makes,
// nothing else. Argument: nodes.
void BM_ScanFloor(benchmark::State& state) {
    const unsigned nodes = static_cast<unsigned>(state.range(0));
    Site& site = SiteFor(nodes);
    HFILE file = NULLHFILE;
    if (DosOpenUsernet(site.usernet.c_str(), &file) != NO_ERROR) {
        state.SkipWithError("cannot open the usernet file");
        return;
    }
    std::vector<unsigned char> area(std::size_t{nodes} * kRecordSize);
    for (auto _ : state) {
        ULONG got = 0;
        if (DosReadAt(file, RecordOffset(nodes, 1), area.data(), static_cast<ULONG>(area.size()),
                      &got) != NO_ERROR ||
            got != area.size()) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(area.data());
        benchmark::ClobberMemory();
    }
    DosClose(file);
}

// A search (/) and a text filter over every node of a --scan host once every
// line shows its record, for a text no node holds: every line is looked at.
// The time of one search, or one filter made and given to the list, against
// a tick's interval. Argument: nodes (132x40).
void SearchOrFilter(benchmark::State& state, bool filter) {
    const unsigned nodes = static_cast<unsigned>(state.range(0));
    std::function<void(win::HeadlessDisplay&)> step = [&](win::HeadlessDisplay& d) {
        if (g_app.scanLinesTimerRunning || g_app.pollCursor == 0) {  // lines still to come
            d.Advance(1);
            d.Then(step);
            return;
        }
        unsigned matches = 0;
        for (auto _ : state) {
            if (filter) {
                NodeViewSetText("NO SUCH TEXT");
                NodeViewSetText("");
            } else {
                benchmark::DoNotOptimize(NextNodeHolding("NO SUCH TEXT", 0, false, &matches));
            }
        }
        if (matches != 0) state.SkipWithError("a node holds the text");
    };
    win::HeadlessDisplay::Step first = [&](win::HeadlessDisplay& d) {
        d.Advance(kIntervalMs);  // the first scan
        d.Then(step);
    };
    if (!RunOn(SiteFor(nodes), kCols, kRows, first, true)) {
        state.SkipWithError("the program did not end normally");
    }
}

void BM_SearchAllNodes(benchmark::State& state) {
    SearchOrFilter(state, false);
}

void BM_FilterAllNodes(benchmark::State& state) {
    SearchOrFilter(state, true);
}

BENCHMARK(BM_SearchAllNodes)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAllNodes)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(64)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ScanFloor)->Arg(8)->Arg(250)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanTick)->Arg(8)->Arg(250)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick)
    ->Args({8, kCols, kRows})
    ->Args({250, kCols, kRows})
    ->Args({64, kCols, kRows})
    ->Args({65535, kCols, kRows})
    ->Args({64, 80, 25})
    ->Args({64, 300, 100})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TickChangingALine)
    ->Args({kCols, kRows})
    ->Args({80, 25})
    ->Args({300, 100})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StartUp)
    ->Arg(1)
    ->Arg(64)
    ->Arg(4096)
    ->Arg(65535)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
