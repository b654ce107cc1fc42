// Counts the bytes win_demo sends the terminal per timer tick, on a pty of
// its own, for docs/performance.md:
//
//   tick_bytes path/to/win_demo TICKS [--change]
//
// Prints the number of ticks counted and the smallest, largest and total
// byte count of one turn of the loop (the first tick is left out: it follows
// the dialog's first paint).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe_protocol.h"
#include "support/pty_process.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tick_bytes path/to/win_demo TICKS [--change]\n");
        return 2;
    }
    const long ticks = std::atol(argv[2]);
    std::vector<std::string> args = {
        argv[1], "/dev/null", "--timer", "10", "--ticks", std::to_string(ticks + 1), "--mark"};
    if (argc > 3) args.emplace_back(argv[3]);
    PtyProcess demo(args, {});
    if (!demo.ReadUntil(kMark)) return 1;
    std::size_t least = SIZE_MAX;
    std::size_t most = 0;
    std::size_t total = 0;
    long counted = 0;
    for (long i = 0; i < ticks; ++i) {
        const auto bytes = demo.ReadUntil(kMark);
        if (!bytes) break;
        least = std::min(least, bytes->size());
        most = std::max(most, bytes->size());
        total += bytes->size();
        ++counted;
    }
    demo.Wait();
    std::printf("ticks %ld  bytes per tick: min %zu  max %zu  total %zu\n", counted,
                counted ? least : 0, most, total);
    return counted == ticks ? 0 : 1;
}
