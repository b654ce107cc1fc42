/*
 * Sends a buffer in small pieces, polling for room and for a stop before each one. A stop can
 * therefore leave the data partly written, and the result does not say how much went out.
 */
#include "feed/stoppable_write.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

StoppableWrite WriteUnlessStopped(int fd, const void* data, std::size_t size, int stopFd) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {StoppableWriteEnd::Failed, errno};
        }
        // Tested before the write, so a stop wins even when there is room.
        if (stopFd >= 0 && (fds[1].revents & POLLIN) != 0) return {StoppableWriteEnd::Stopped, 0};
        if ((fds[0].revents & POLLNVAL) != 0) return {StoppableWriteEnd::Failed, EBADF};
        // POLLERR or POLLHUP: the write below says what went wrong.
        const ssize_t wrote = ::write(fd, bytes, std::min<std::size_t>(size, PIPE_BUF));
        if (wrote < 0) {
            // Neither error consumed any data; the same piece is tried again after another poll.
            if (errno == EINTR || errno == EAGAIN) continue;
            return {StoppableWriteEnd::Failed, errno};
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    // The defaults mean Written with no error, also for an empty buffer.
    return {};
}
