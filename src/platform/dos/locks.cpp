#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/dos/doscalls.h"
#include "platform/dos/errno_code.h"

namespace {

// Between two non-blocking attempts; short against the waits callers ask for.
constexpr std::int64_t kRetryPauseMs = 20;

struct flock Range(short type, std::uint64_t offset, std::uint64_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    range.l_pid = 0;  // must be 0 for open-file-description locks
    return range;
}

bool ValidRange(const FILELOCK& range) {
    return range.lOffset >= 0 && range.lRange >= 0;
}

}  // namespace

APIRET DosSetFileLocks(HFILE file, const FILELOCK* unlock, const FILELOCK* lock, ULONG timeoutMs,
                       ULONG flags) {
    if ((unlock != nullptr && !ValidRange(*unlock)) || (lock != nullptr && !ValidRange(*lock))) {
        return ERROR_INVALID_PARAMETER;
    }
    if (unlock != nullptr && unlock->lRange > 0) {
        struct flock range = Range(F_UNLCK, static_cast<std::uint64_t>(unlock->lOffset),
                                   static_cast<std::uint64_t>(unlock->lRange));
        if (::fcntl(file, F_OFD_SETLK, &range) != 0) return ApiretFromErrno(errno);
    }
    if (lock == nullptr || lock->lRange == 0) return NO_ERROR;

    const short type = (flags & LOCK_SHARED) != 0 ? F_RDLCK : F_WRLCK;
    struct flock range = Range(type, static_cast<std::uint64_t>(lock->lOffset),
                               static_cast<std::uint64_t>(lock->lRange));
    // Non-blocking attempts up to the deadline: F_OFD_SETLKW cannot time out,
    // and a signal-based alarm would disturb the rest of the program. The
    // deadline is on the wait clock, which a test may run.
    const std::int64_t started = DosQueryWaitClock();
    const std::int64_t deadline = started + timeoutMs;
    WaitNoteScope shown(file, static_cast<std::uint64_t>(lock->lOffset), started);
    for (;;) {
        if (::fcntl(file, F_OFD_SETLK, &range) == 0) return NO_ERROR;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return ApiretFromErrno(errno);
        const std::int64_t now = DosQueryWaitClock();
        if (now >= deadline) return ERROR_LOCK_VIOLATION;
        if (DosStopRequested()) return ERROR_INTERRUPT;
        DosSleep(static_cast<ULONG>(std::min(kRetryPauseMs, deadline - now)));
        shown.Pause(DosQueryWaitClock(), deadline, false);
    }
}

bool DosRangeWriteLocked(HFILE file, std::uint64_t offset, std::uint64_t length) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (length == 0 || offset > kMax || length > kMax - offset) return false;
    // Asking for a read lock finds exactly the write locks that other owners hold.
    struct flock range = Range(F_RDLCK, offset, length);
    if (::fcntl(file, F_OFD_GETLK, &range) != 0) return false;
    return range.l_type != F_UNLCK;
}
