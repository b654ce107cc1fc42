/*
 * Puts into words what stands in the way of reading a stored path, testing in turn for an empty
 * path, a failing stat, a directory, another non-regular file and missing read permission.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/doscalls.h"
#include "platform/dos/host_path.h"

std::string DosOpenFailureReason(const char* path) {
    if (path == nullptr || *path == '\0') return "no usernet path is set";
    const std::string host = HostPath(path);
    struct stat info {};
    if (::stat(host.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (::access(host.c_str(), R_OK) != 0) return std::strerror(errno);
    return "cannot be opened";
}
