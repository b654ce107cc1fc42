/*
 * Opens first and checks afterwards on the descriptor itself, so the type tested belongs to the
 * file that is handed back. The caller owns fd and must close it; it is set only after the checks
 * pass.
 */
#include "platform/dos/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

RegularFile OpenRegularFile(const char* path, int accessMode, AfterOpen after) {
    RegularFile file;
    int fd;
    do {
        fd = ::open(path, accessMode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.failure = RegularFileFailure::CannotOpen;
        file.error = errno;
        return file;
    }
    if (::fstat(fd, &file.info) != 0) {
        file.failure = RegularFileFailure::CannotStat;
        file.error = errno;
    } else if (!S_ISREG(file.info.st_mode)) {
        file.failure = RegularFileFailure::NotRegular;
    }
    if (file.failure != RegularFileFailure::None) {
        ::close(fd);
        return file;
    }
    // Clears O_NONBLOCK alone and keeps the other status flags.
    if (after == AfterOpen::Blocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fd = fd;
    return file;
}
