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

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench_files.h"
#include "platform/dos/doscalls.h"
#include "platform/win/headless/headless_display.h"
#include "platform/win/win.h"
#include "settings/settings_file.h"
#include "shell/app_state.h"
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

// One scratch directory per node count for the whole run.
struct Site {
    ScratchDir dir;
    std::string usernet;
    explicit Site(unsigned nodes) : usernet(dir.File("usernet.dat")) {
        WriteUsernetFile(usernet, nodes);
        WriteSettingsFile(dir.File(kSettingsFileName), usernet, kIntervalMs, kCols, kRows);
    }
};

Site& SiteFor(unsigned nodes) {
    static std::map<unsigned, std::unique_ptr<Site>> sites;
    std::unique_ptr<Site>& site = sites[nodes];
    if (!site) site = std::make_unique<Site>(nodes);
    return *site;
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
// and lets one interval pass. When the benchmark has its iterations, the
// script ends, which makes the display post WM_QUIT.
struct TickStep {
    benchmark::State* state;
    void operator()(win::HeadlessDisplay& display) const {
        if (!state->KeepRunning()) return;
        display.Advance(kIntervalMs);
        display.Then(*this);
    }
};

void BM_Tick(benchmark::State& state) {
    const unsigned nodes = static_cast<unsigned>(state.range(0));
    Site& site = SiteFor(nodes);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(site.dir.Path());

    g_app = AppState{};
    win::HeadlessDisplay& screen = win::UseHeadlessDisplay(kCols, kRows);
    screen.Then(TickStep{&state});
    const int status = RunProgram();
    std::filesystem::current_path(before);

    if (status != 0) state.SkipWithError("the program did not end normally");
}

// Start-up to the first full screen on the headless display: WinInitialize,
// the settings, the frame, the header, the list filled with N lines, the first
// poll, the paint and the flush; the first time the loop would wait ends it.
void BM_StartUp(benchmark::State& state) {
    const unsigned nodes = static_cast<unsigned>(state.range(0));
    Site& site = SiteFor(nodes);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(site.dir.Path());
    for (auto _ : state) {
        g_app = AppState{};
        win::HeadlessDisplay& screen = win::UseHeadlessDisplay(kCols, kRows);
        const auto start = std::chrono::steady_clock::now();
        auto shown = start;
        screen.Then([&shown](win::HeadlessDisplay&) { shown = std::chrono::steady_clock::now(); });
        if (RunProgram() != 0) {
            state.SkipWithError("the program did not end normally");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
    std::filesystem::current_path(before);
}

}  // namespace

BENCHMARK(BM_Floor)->Arg(64)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Tick)->Arg(64)->Arg(65535)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StartUp)
    ->Arg(1)
    ->Arg(64)
    ->Arg(4096)
    ->Arg(65535)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
