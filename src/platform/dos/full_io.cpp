#include "platform/dos/full_io.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tick_path.h"

namespace {

// A file that says "try again" (a network share, a descriptor opened without
// blocking) is tried again after a millisecond, this many times in a row at
// most, so that a descriptor that never gets there cannot hold the program.
constexpr int kTryAgainLimit = 200;

void PauseBeforeTryingAgain() {
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
}

// One call moves the rest from done on; read and write differ only in it.
template <typename Call>
FullTransfer Transfer(std::size_t length, Call call) {
    FullTransfer result;
    int triesAgain = 0;
    while (result.count < length) {
        const ssize_t n = call(result.count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN && triesAgain++ < kTryAgainLimit) {
                PauseBeforeTryingAgain();
                continue;
            }
            result.error = errno;
            break;
        }
        triesAgain = 0;
        if (n == 0) break;  // end of file
        result.count += static_cast<std::size_t>(n);
    }
    return result;
}

}  // namespace

TICK_PATH FullTransfer ReadFull(int fd, void* buffer, std::size_t length,
                                std::optional<std::uint64_t> offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    return Transfer(length, [&](std::size_t done) {
        return offset ? ::pread(fd, bytes + done, length - done, static_cast<off_t>(*offset + done))
                      : ::read(fd, bytes + done, length - done);
    });
}

FullTransfer WriteFull(int fd, const void* buffer, std::size_t length,
                       std::optional<std::uint64_t> offset) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return Transfer(length, [&](std::size_t done) {
        return offset
                   ? ::pwrite(fd, bytes + done, length - done, static_cast<off_t>(*offset + done))
                   : ::write(fd, bytes + done, length - done);
    });
}
