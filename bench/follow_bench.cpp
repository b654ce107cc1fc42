// The follow core's pass against its floor: one pread of the same bytes (the
// header and every record), on files of 8, 256 and 65535 nodes that do not
// change, so that every pass is the one that costs next to nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "bench_files.h"
#include "feed/follow.h"
#include "usernet/node_record.h"

namespace {

struct Site {
    ScratchDir dir;
    std::string path = dir.File("usernet.dat");
    explicit Site(unsigned nodes) { WriteUsernetFile(path, nodes); }
};

void BM_FollowPass(benchmark::State& state) {
    const auto nodes = static_cast<unsigned>(state.range(0));
    Site site(nodes);
    FollowState follow;
    FollowStart(follow, site.path);
    FollowOnce(follow);  // the first pass takes every record
    for (auto _ : state) {
        const FollowPass pass = FollowOnce(follow);
        benchmark::DoNotOptimize(pass.changed.data());
        if (!pass.changed.empty() || pass.problem != FollowProblem::None) {
            state.SkipWithError("the file changed under the benchmark");
        }
    }
    FollowStop(follow);
}

void BM_OnePread(benchmark::State& state) {
    const auto nodes = static_cast<unsigned>(state.range(0));
    Site site(nodes);
    const int fd = ::open(site.path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::size_t size = RecordBase(nodes) + std::size_t{nodes} * kRecordSize;
    std::vector<unsigned char> buffer(size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(::pread(fd, buffer.data(), size, 0));
        benchmark::ClobberMemory();
    }
    ::close(fd);
}

BENCHMARK(BM_FollowPass)->Arg(8)->Arg(256)->Arg(65535);
BENCHMARK(BM_OnePread)->Arg(8)->Arg(256)->Arg(65535);

}  // namespace

BENCHMARK_MAIN();
