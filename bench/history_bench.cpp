// What the call history adds to a pass of the exporter: the follow core's
// pass alone, and with the tracker and the store (a real SQLite file) after
// it, on files of 8 and 1000 nodes with a caller on every other node. Idle:
// nothing changes, so the history only moves the open rows' last sight once a
// second of the pass's clock; one change: each pass one caller's operation
// changes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_files.h"
#include "feed/follow.h"
#include "history/call_tracker.h"
#include "history/follow_sights.h"
#include "history/history_store.h"
#include "usernet/node_record.h"

namespace {

struct Site {
    TempDir dir;
    std::string path = dir.File("usernet.dat");
    std::string db = dir.File("history.db");
    unsigned nodes;
    explicit Site(unsigned n) : nodes(n) { WriteUsernetFile(path, n); }

    // Node k's operation, in place, as a node writes its record.
    void SetOperation(unsigned k, unsigned serial) const {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        char text[kOperationMax + 1] = {};
        std::snprintf(text, sizeof text, "Reading message %u", serial);
        const auto offset = static_cast<off_t>(RecordOffset(nodes, k) + kOperationOffset);
        if (::pwrite(fd, text, sizeof text, offset) < 0) std::abort();
        ::close(fd);
    }
};

// Every other node gets a caller, so the history has calls open.
void Populate(const Site& site) {
    const int fd = ::open(site.path.c_str(), O_WRONLY | O_CLOEXEC);
    for (unsigned k = 1; k <= site.nodes; ++k) {
        const unsigned char status = k % 2 == 1 ? 'D' : ' ';
        if (::pwrite(fd, &status, 1, static_cast<off_t>(RecordOffset(site.nodes, k))) != 1) {
            std::abort();
        }
    }
    ::close(fd);
}

void RunPasses(benchmark::State& state, bool history, bool change) {
    const auto nodes = static_cast<unsigned>(state.range(0));
    Site site(nodes);
    Populate(site);
    FollowState follow;
    FollowStart(follow, site.path);
    CallTracker tracker;
    std::unique_ptr<HistoryStore> store;
    std::string error;
    if (history) {
        store = HistoryStore::Open(site.db, kDefaultKeepDays, error);
        if (!store) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    std::int64_t t = 1'800'000'000;
    auto pass = [&] {
        const FollowPass p = FollowOnce(follow);
        if (history) {
            store->Write(t, ObservePass(tracker, follow, p, t), tracker.AnythingOpen(), error);
        }
        return p.changed.size();
    };
    pass();  // the first pass takes every record and opens the calls
    unsigned serial = 0;
    for (auto _ : state) {
        if (change) {
            state.PauseTiming();
            site.SetOperation(1, ++serial);
            state.ResumeTiming();
        }
        ++t;  // a pass a second, as the exporter's default interval
        benchmark::DoNotOptimize(pass());
    }
    FollowStop(follow);
}

void BM_PassIdle(benchmark::State& state) {
    RunPasses(state, false, false);
}
void BM_PassIdleWithHistory(benchmark::State& state) {
    RunPasses(state, true, false);
}
void BM_PassOneChange(benchmark::State& state) {
    RunPasses(state, false, true);
}
void BM_PassOneChangeWithHistory(benchmark::State& state) {
    RunPasses(state, true, true);
}

BENCHMARK(BM_PassIdle)->Arg(8)->Arg(1000);
BENCHMARK(BM_PassIdleWithHistory)->Arg(8)->Arg(1000);
BENCHMARK(BM_PassOneChange)->Arg(8)->Arg(1000);
BENCHMARK(BM_PassOneChangeWithHistory)->Arg(8)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
