// Reads and writes that go on until the whole length is done: past a signal
// (EINTR), past a file's "try again" (EAGAIN, up to a bound) and past a short
// count, up to the end of the file or the first failure. The one loop every
// file read and write of the program goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct FullTransfer {
    std::size_t count = 0;  // bytes moved before the end or the failure
    int error = 0;          // errno of the call that failed; 0 when none did
};

// At offset (pread) when one is given, else at the descriptor's position.
FullTransfer ReadFull(int fd, void* buffer, std::size_t length,
                      std::optional<std::uint64_t> offset = std::nullopt);
FullTransfer WriteFull(int fd, const void* buffer, std::size_t length,
                       std::optional<std::uint64_t> offset = std::nullopt);
