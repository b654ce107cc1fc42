// Writing a follower's output so that a stop signal always gets through: the
// wait for room happens in poll beside the stop descriptor, and each write is
// no larger than a pipe takes without blocking once poll says it has room. A
// reader that stopped reading, a full pipe or a stuck terminal can then hold
// up the output, never the stop.
#pragma once

#include <cstddef>

enum class StoppableWriteEnd { Written, Stopped, Failed };

struct StoppableWrite {
    StoppableWriteEnd end = StoppableWriteEnd::Written;
    int error = 0;  // errno when Failed (EPIPE: the reader has gone)
};

// Writes all of data to fd unless stopFd (a signalfd, say) becomes readable
// first; the signal is left there for the caller's wait to take.
StoppableWrite WriteUnlessStopped(int fd, const void* data, std::size_t size, int stopFd);
