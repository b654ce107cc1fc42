#include "usernet/guarded_read.h"

namespace {

// Between two guarded reads of a record a node is writing.
constexpr ULONG kBusyPauseMs = 20;

RecordRead ReadAt(HFILE file, std::uint64_t offset, RecordImage& image) {
    ULONG got = 0;
    if (DosReadAt(file, offset, image.data(), kRecordSize, &got) != NO_ERROR ||
        got != kRecordSize) {
        return RecordRead::Short;
    }
    return RecordRead::Whole;
}

}  // namespace

// A node's lock attempt meets the shared lock only for the read's
// microseconds. Checking for a node's lock after the reads instead left a
// window: a node could lock, write half, and finish and let go between the
// reads and the check (see docs/reliability.md).
RecordRead ReadRecordGuardedAt(HFILE file, std::uint64_t offset, RecordImage& image,
                               const RecordImage* first) {
    RecordImage before{};
    if (first == nullptr) {
        const RecordRead read = ReadAt(file, offset, before);
        if (read != RecordRead::Whole) return read;
        first = &before;
    }
    const FILELOCK range{static_cast<LONG>(offset), static_cast<LONG>(kRecordSize)};
    const APIRET lock = DosSetFileLocks(file, nullptr, &range, 0, LOCK_SHARED);
    if (lock == ERROR_LOCK_VIOLATION) return RecordRead::Busy;
    // Any other failure is a file system that takes no locks (some network
    // shares): the check for a node's lock after the second read is what is
    // left.
    const bool locked = lock == NO_ERROR;
    const RecordRead read = ReadAt(file, offset, image);
    if (locked) DosSetFileLocks(file, &range, nullptr, 0, LOCK_SHARED);
    if (read != RecordRead::Whole) return read;
    if (image != *first) return RecordRead::Busy;
    return locked || !DosRangeWriteLocked(file, offset, kRecordSize) ? RecordRead::Whole
                                                                     : RecordRead::Busy;
}

RecordRead ReadRecordGuardedWaiting(HFILE file, std::uint64_t offset, RecordImage& image,
                                    ULONG waitMs) {
    const std::int64_t deadline = DosQueryWaitClock() + waitMs;
    RecordRead read = ReadRecordGuardedAt(file, offset, image);
    while (read == RecordRead::Busy && DosQueryWaitClock() < deadline) {
        if (DosStopRequested()) break;  // the program is to end: Busy, at once
        DosSleep(kBusyPauseMs);
        read = ReadRecordGuardedAt(file, offset, image);
    }
    return read;
}
