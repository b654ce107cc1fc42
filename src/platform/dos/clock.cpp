#include <time.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/dos/doscalls.h"
#include "platform/tick_path.h"

namespace {

// The test's clock, in milliseconds since the epoch, while one is set.
std::optional<std::int64_t> g_testClockMs;

STOPCHECK g_stopCheck = nullptr;
WAITNOTICE g_waitNotice = nullptr;

}  // namespace

void DosSetClockForTesting(std::optional<std::time_t> fixedTime) {
    g_testClockMs.reset();
    if (fixedTime) g_testClockMs = static_cast<std::int64_t>(*fixedTime) * 1000;
}

std::int64_t DosQueryWaitClock() {
    if (g_testClockMs) return *g_testClockMs;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DosSleep(ULONG ms) {
    if (g_testClockMs) {
        *g_testClockMs += ms;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void DosSetStopCheck(STOPCHECK check) {
    g_stopCheck = check;
}

bool DosStopRequested() {
    return g_stopCheck != nullptr && g_stopCheck();
}

void DosSetWaitNotice(WAITNOTICE notice) {
    g_waitNotice = notice;
}

void DosNoteWait(const WAITNOTE& note) {
    if (g_waitNotice != nullptr) g_waitNotice(note);
}

void WaitNoteScope::Pause(std::int64_t now, std::int64_t deadline, bool changing) {
    WAITNOTE note;
    note.file = file_;
    note.offset = offset_;
    note.msWaited = now - started_;
    note.msLeft = deadline - now;
    note.changing = changing;
    told_ = true;
    DosNoteWait(note);
}

WaitNoteScope::~WaitNoteScope() {
    if (!told_) return;
    WAITNOTE note;
    note.file = file_;
    note.offset = offset_;
    note.over = true;
    DosNoteWait(note);
}

TICK_PATH APIRET DosGetDateTime(DATETIME* dt) {
    if (dt == nullptr) return ERROR_INVALID_PARAMETER;
    struct timespec now {};
    if (g_testClockMs) {
        now.tv_sec = static_cast<time_t>(*g_testClockMs / 1000);
        now.tv_nsec = static_cast<long>(*g_testClockMs % 1000 * 1'000'000);
    } else if (::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return ERROR_INVALID_FUNCTION;
    }
    // The local time for the second last asked, per thread: the poller asks
    // every tick, and the conversion (the zone's rules, under a lock) costs
    // more than the rest of an idle tick. Within one second it cannot change
    // (the zone is read once, as localtime_r does); a test's clock, which
    // may come with a zone of its own, is converted every time.
    thread_local time_t convertedSecond = -1;
    thread_local struct tm converted {};
    struct tm fresh {};
    const struct tm* local = &converted;
    if (g_testClockMs || now.tv_sec != convertedSecond) {
        if (::localtime_r(&now.tv_sec, &fresh) == nullptr) return ERROR_INVALID_PARAMETER;
        local = &fresh;
        if (!g_testClockMs) {
            converted = fresh;
            convertedSecond = now.tv_sec;
        }
    }
    dt->hours = static_cast<UCHAR>(local->tm_hour);
    dt->minutes = static_cast<UCHAR>(local->tm_min);
    // A leap second shows as 60 in struct tm; a time of day never does.
    dt->seconds = static_cast<UCHAR>(local->tm_sec > 59 ? 59 : local->tm_sec);
    dt->hundredths = static_cast<UCHAR>(now.tv_nsec / 10'000'000);
    dt->day = static_cast<UCHAR>(local->tm_mday);
    dt->month = static_cast<UCHAR>(local->tm_mon + 1);
    dt->year = static_cast<USHORT>(local->tm_year + 1900);
    dt->timezone = static_cast<SHORT>(-local->tm_gmtoff / 60);
    dt->weekday = static_cast<UCHAR>(local->tm_wday);
    return NO_ERROR;
}
