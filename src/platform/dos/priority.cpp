/*
 * Turns a relative priority change into a new nice value for one process: the arguments are
 * checked first, then the current value is read, shifted, clamped and written back.
 */
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/doscalls.h"
#include "platform/dos/errno_code.h"

namespace {

constexpr int kNiceHighest = -20;
constexpr int kNiceLowest = 19;

// A raise of 31 reaches nice -20 and a drop of 31 reaches nice 19, rounded to
// the nearest step in between.
int NiceStep(LONG delta) {
    // The sign flips because a lower nice value means more priority. A delta of 10 gives (200 +
    // 15) / 31 = 6, so -6.
    if (delta >= 0) return -((delta * -kNiceHighest + PRTYD_MAXIMUM / 2) / PRTYD_MAXIMUM);
    return (-delta * kNiceLowest + PRTYD_MAXIMUM / 2) / PRTYD_MAXIMUM;
}

}  // namespace

APIRET DosSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG pid) {
    if (scope != PRTYS_PROCESS) return ERROR_INVALID_SCOPE;
    if (priorityClass != PRTYC_NOCHANGE && priorityClass != PRTYC_REGULAR) {
        return ERROR_INVALID_PCLASS;
    }
    if (delta < -PRTYD_MAXIMUM || delta > PRTYD_MAXIMUM) return ERROR_INVALID_PDELTA;
    const auto who = static_cast<id_t>(pid);
    // -1 is also a valid nice value, so only an errno cleared beforehand tells it from a failure.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, who);
    if (current == -1 && errno != 0) return ApiretFromErrno(errno);
    const int target = std::clamp(current + NiceStep(delta), kNiceHighest, kNiceLowest);
    if (::setpriority(PRIO_PROCESS, who, target) != 0) return ApiretFromErrno(errno);
    return NO_ERROR;
}
