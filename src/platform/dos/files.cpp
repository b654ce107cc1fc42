/*
 * Opens the usernet file, then reads, writes, seeks, reserves room in and identifies it by
 * descriptor, mapping failed system calls to return codes. A handle comes from DosOpenUsernet,
 * which consults a process-wide flag at each open, and goes back through DosClose. Transfers at an
 * offset share one range check and run through ReadFull or WriteFull, so a short transfer shows in
 * the count and not in the code. Device and inode together decide whether a path still names the
 * open file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/dos/doscalls.h"
#include "platform/dos/errno_code.h"
#include "platform/dos/full_io.h"
#include "platform/dos/host_path.h"
#include "platform/dos/regular_file.h"
#include "platform/tick_path.h"

namespace {

// The subtraction runs only once offset is known to be at most kMax, so it cannot wrap as offset +
// length could. At offset kMax only length 0 fits, and later casts to off_t cannot turn negative.
bool OffsetFits(std::uint64_t offset, ULONG length) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    return offset <= kMax && length <= kMax - offset;
}

FILEIDENTITY IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Looked at only when a file is opened: a handle already open keeps the access it was opened with.
bool g_readingOnly = false;

}  // namespace

void DosSetUsernetReadingOnly(bool readingOnly) {
    g_readingOnly = readingOnly;
}

APIRET DosOpenUsernet(const char* path, HFILE* out, bool* readOnly) {
    if (path == nullptr || out == nullptr) return ERROR_INVALID_PARAMETER;
    *out = NULLHFILE;
    if (readOnly != nullptr) *readOnly = false;
    // No O_CREAT: the nodes own the file, the monitor only opens it. No flock
    // either, so every other opener keeps full access.
    const std::string host = HostPath(path);
    RegularFile file =
        OpenRegularFile(host.c_str(), g_readingOnly ? O_RDONLY : O_RDWR, AfterOpen::Blocking);
    // The first attempt was already O_RDONLY here, so the fallback below is skipped and the caller
    // is told now.
    if (g_readingOnly && readOnly != nullptr && file.fd >= 0) *readOnly = true;
    // The fallback needs a caller that passed readOnly: one that could not learn of the lesser
    // access gets the error instead of a handle that refuses writes. Other failures, such as
    // ENOENT, are not retried.
    if (!g_readingOnly && readOnly != nullptr && file.failure == RegularFileFailure::CannotOpen &&
        (file.error == EACCES || file.error == EROFS)) {
        file = OpenRegularFile(host.c_str(), O_RDONLY, AfterOpen::Blocking);
        if (file.fd >= 0) *readOnly = true;
    }
    if (file.failure == RegularFileFailure::CannotOpen) return ApiretFromErrno(file.error);
    // A file refused for another reason than CannotOpen, such as not being a regular file, gets
    // one fixed code instead of a mapped errno.
    if (file.fd < 0) return ERROR_ACCESS_DENIED;
    *out = file.fd;
    return NO_ERROR;
}

APIRET DosClose(HFILE file) {
    if (file < 0) return ERROR_INVALID_HANDLE;
    // Linux releases the descriptor even when close reports EINTR: never retry.
    if (::close(file) != 0 && errno != EINTR) return ApiretFromErrno(errno);
    return NO_ERROR;
}

APIRET DosSetFilePtr(HFILE file, LONG offset, ULONG method, ULONG* newPosition) {
    int whence;
    switch (method) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            return ERROR_INVALID_FUNCTION;
    }
    if (method == FILE_BEGIN && offset < 0) return ERROR_NEGATIVE_SEEK;
    off_t position = ::lseek(file, offset, whence);
    // whence is one of three valid values by now, so EINVAL points to the resulting position:
    // FILE_END with -101 on a 100-byte file would land at -1.
    if (position < 0) return errno == EINVAL ? ERROR_NEGATIVE_SEEK : ApiretFromErrno(errno);
    if (static_cast<std::uint64_t>(position) > std::numeric_limits<ULONG>::max()) {
        return ERROR_INVALID_PARAMETER;
    }
    if (newPosition != nullptr) *newPosition = static_cast<ULONG>(position);
    return NO_ERROR;
}

TICK_PATH APIRET DosReadAt(HFILE file, std::uint64_t offset, void* buffer, ULONG length,
                           ULONG* bytesRead) {
    // Cleared before the checks, so a refused call also leaves a count of 0.
    if (bytesRead != nullptr) *bytesRead = 0;
    if (buffer == nullptr && length > 0) return ERROR_INVALID_PARAMETER;
    if (!OffsetFits(offset, length)) return ERROR_INVALID_PARAMETER;
    const FullTransfer read = ReadFull(file, buffer, length, offset);
    if (bytesRead != nullptr) *bytesRead = static_cast<ULONG>(read.count);
    // What was read before a failure counts; a failure with nothing read is one.
    return read.error != 0 && read.count == 0 ? ApiretFromErrno(read.error) : NO_ERROR;
}

APIRET DosWriteAt(HFILE file, std::uint64_t offset, const void* buffer, ULONG length,
                  ULONG* bytesWritten) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    if (buffer == nullptr && length > 0) return ERROR_INVALID_PARAMETER;
    if (!OffsetFits(offset, length)) return ERROR_INVALID_PARAMETER;
    const FullTransfer written = WriteFull(file, buffer, length, offset);
    if (bytesWritten != nullptr) *bytesWritten = static_cast<ULONG>(written.count);
    // If 200 of 512 bytes go out and the disk then fills, the result is NO_ERROR with a count of
    // 200. The same error before the first byte is returned as a code.
    return written.error != 0 && written.count == 0 ? ApiretFromErrno(written.error) : NO_ERROR;
}

APIRET DosAllocateRange(HFILE file, std::uint64_t offset, ULONG length) {
    if (!OffsetFits(offset, length)) return ERROR_INVALID_PARAMETER;
    // fallocate rejects a zero length with EINVAL, which the switch below would report as
    // ERROR_NOT_SUPPORTED.
    if (length == 0) return NO_ERROR;
    int rc;
    do {
        // Without FALLOC_FL_KEEP_SIZE, a range reaching past the end would make the file longer.
        rc = ::fallocate(file, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                         static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return NO_ERROR;
    switch (errno) {
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        // The file system has no such call, or not with the size kept.
        case EOPNOTSUPP:
        case ENOSYS:
        // Offset and length have passed the checks above, so EINVAL is put down to the file system
        // and not to the caller.
        case EINVAL:
            return ERROR_NOT_SUPPORTED;
        default:
            return ApiretFromErrno(errno);
    }
}

APIRET DosQueryFileState(HFILE file, const char* path, FILESTATE* state) {
    if (path == nullptr || state == nullptr) return ERROR_INVALID_PARAMETER;
    struct stat open {};
    if (::fstat(file, &open) != 0) return ApiretFromErrno(errno);
    state->size = static_cast<std::uint64_t>(open.st_size);
    struct stat named {};
    // No links left means deleted, and the path is not looked at. Otherwise a failing stat counts
    // as not replaced, so a file moved away keeps its handle in use.
    state->replaced = open.st_nlink == 0 || (::stat(HostPath(path).c_str(), &named) == 0 &&
                                             IdentityOf(open) != IdentityOf(named));
    return NO_ERROR;
}

APIRET DosQueryFileIdentity(HFILE file, FILEIDENTITY* identity) {
    if (identity == nullptr) return ERROR_INVALID_PARAMETER;
    struct stat st {};
    if (::fstat(file, &st) != 0) return ApiretFromErrno(errno);
    *identity = IdentityOf(st);
    return NO_ERROR;
}

TICK_PATH APIRET DosQueryPathIdentity(const char* path, FILEIDENTITY* identity) {
    if (path == nullptr || identity == nullptr) return ERROR_INVALID_PARAMETER;
    // An ASCII path as it is: the poller looks at its path about once a
    // second, and a converted copy would be an allocation each time.
    std::string host;
    // host is declared outside this block because path points into it until the stat below.
    if (!IsAsciiPath(path)) {
        host = HostPath(path);
        path = host.c_str();
    }
    struct stat st {};
    if (::stat(path, &st) != 0) return ApiretFromErrno(errno);
    *identity = IdentityOf(st);
    return NO_ERROR;
}
