#include "monitor/scan_watch.h"

#include <algorithm>
#include <chrono>

#include "app/app_state.h"
#include "app/settings_record.h"
#include "feed/file_watch.h"
#include "feed/follow_pacer.h"
#include "monitor/node_scan.h"
#include "platform/dos/host_path.h"
#include "platform/tick_path.h"

namespace {

// The ages are judged in seconds and the path is looked at about once a
// second: a tick more often than this finds nothing more.
constexpr LONG kLeastWatchedTickMs = 1000;
constexpr LONG kSafetyReadMs = static_cast<LONG>(
    std::chrono::duration_cast<std::chrono::milliseconds>(FollowPacer::kSafetyPass).count());

FileWatch g_watch;
LONG g_msSinceWholeRead = 0;

}  // namespace

void ScanWatchStart() {
    g_watch.Start(HostPath(g_app.usernetPathOpened));
    g_msSinceWholeRead = kSafetyReadMs;  // the first tick reads every record
}

void ScanWatchStop() {
    g_watch.Stop();
}

int ScanWatchDescriptor() {
    return g_watch.fd();
}

// A line left not current (a record a node held, or one past the file's
// end) is read again at the interval: a lock let go shows no event.
TICK_PATH bool ScanWatchCarries() {
    g_watch.Rewatch();
    return g_watch.Trusted() && ScanShowsEveryLineCurrent();
}

bool ScanWatchTakeEvents() {
    if (!g_watch.Drain()) return false;
    g_watch.Settle();
    return true;
}

// Carried by the watch, a tick is only wanted for a look that ages, and for
// the safety read; a file renamed over ours is an event of its folder.
TICK_PATH LONG ScanTimerMs() {
    const LONG interval = TimerInterval(g_app.settings.interval);
    if (!g_watch.Trusted() || !ScanShowsEveryLineCurrent()) return interval;
    return std::max(interval, ScanShowsALookThatCanAge() ? kLeastWatchedTickMs : kSafetyReadMs);
}

TICK_PATH bool ScanSafetyReadDue(LONG tickMs) {
    g_msSinceWholeRead = std::min(kSafetyReadMs, g_msSinceWholeRead + tickMs);
    return g_msSinceWholeRead >= kSafetyReadMs;
}

TICK_PATH void ScanWholeReadMade() {
    g_msSinceWholeRead = 0;
}
