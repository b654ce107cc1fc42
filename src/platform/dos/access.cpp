#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/doscalls.h"
#include "platform/dos/errno_code.h"
#include "platform/dos/host_path.h"
#include "platform/tick_path.h"

TICK_PATH APIRET DosQueryPathInfo(const char* path, ULONG access) {
    if (path == nullptr || (access != ACCESS_READ && access != ACCESS_WRITE)) {
        return ERROR_INVALID_PARAMETER;
    }
    // One call for the read check on an ASCII path: the poller makes it on
    // every tick.
    std::string host;
    if (!IsAsciiPath(path)) {
        host = HostPath(path);
        path = host.c_str();
    }
    if (::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) return ApiretFromErrno(errno);
    if (access == ACCESS_WRITE) {
        struct stat info {};
        if (::stat(path, &info) != 0) return ApiretFromErrno(errno);
        // A file with no write bit counts as read-only, as it did where every
        // file carried a read-only attribute; root would pass access(2) anyway.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return ERROR_ACCESS_DENIED;
        if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return ApiretFromErrno(errno);
    }
    return NO_ERROR;
}
