#include <time.h>

#include <optional>

#include "platform/dos/doscalls.h"

namespace {

std::optional<std::time_t> g_fixedTime;

}  // namespace

void DosSetClockForTesting(std::optional<std::time_t> fixedTime) {
    g_fixedTime = fixedTime;
}

APIRET DosGetDateTime(DATETIME* dt) {
    if (dt == nullptr) return ERROR_INVALID_PARAMETER;
    struct timespec now {};
    if (g_fixedTime) {
        now.tv_sec = *g_fixedTime;
    } else if (::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return ERROR_INVALID_FUNCTION;
    }
    struct tm local {};
    if (::localtime_r(&now.tv_sec, &local) == nullptr) return ERROR_INVALID_PARAMETER;
    dt->hours = static_cast<UCHAR>(local.tm_hour);
    dt->minutes = static_cast<UCHAR>(local.tm_min);
    // A leap second shows as 60 in struct tm; a time of day never does.
    dt->seconds = static_cast<UCHAR>(local.tm_sec > 59 ? 59 : local.tm_sec);
    dt->hundredths = static_cast<UCHAR>(now.tv_nsec / 10'000'000);
    dt->day = static_cast<UCHAR>(local.tm_mday);
    dt->month = static_cast<UCHAR>(local.tm_mon + 1);
    dt->year = static_cast<USHORT>(local.tm_year + 1900);
    dt->timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);
    dt->weekday = static_cast<UCHAR>(local.tm_wday);
    return NO_ERROR;
}
