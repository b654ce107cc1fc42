#include "monitor/monitor_calls.h"

#include <cstdio>
#include <cstdlib>

#include "platform/tick_path.h"

namespace {

MonitorCalls g_calls;

}  // namespace

void UseMonitorCalls(const MonitorCalls& calls) {
    g_calls = calls;
}

// Every poll goes through it.
TICK_PATH const MonitorCalls& HeldMonitorCalls() {
    return g_calls;
}

void StopFatally() {
    g_calls.fatalStop();
    // A stop that came back would leave the engine going on a file it gave up.
    std::fputs("korvane2: the fatal stop returned\n", stderr);
    std::abort();
}
