#include "monitor/monitor_calls.h"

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
