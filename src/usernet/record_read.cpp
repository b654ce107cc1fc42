#include "usernet/record_read.h"

#include "app/app_state.h"
#include "platform/dos/doscalls.h"

namespace {

RecordRead ReadAt(std::uint64_t offset, RecordImage& image) {
    ULONG got = 0;
    if (DosReadAt(g_app.usernetFile, offset, image.data(), kRecordSize, &got) != NO_ERROR ||
        got != kRecordSize) {
        return RecordRead::Short;
    }
    return RecordRead::Whole;
}

}  // namespace

bool ReadHeaderImage(HFILE file, HeaderImage& image) {
    ULONG got = 0;
    return DosReadAt(file, 0, image.data(), kHeaderSize, &got) == NO_ERROR && got == kHeaderSize;
}

RecordRead ReadRecordUnguarded(unsigned k, RecordImage& image) {
    return ReadAt(RecordOffset(g_app.nodeCount, k), image);
}

// A node's lock attempt meets the shared lock only for the read's
// microseconds. Checking for a node's lock after the reads instead left a
// window: a node could lock, write half, and finish and let go between the
// reads and the check (see docs/reliability.md).
RecordRead ReadRecordGuarded(unsigned k, RecordImage& image, const RecordImage* first) {
    const std::uint64_t offset = RecordOffset(g_app.nodeCount, k);
    RecordImage before{};
    if (first == nullptr) {
        const RecordRead read = ReadAt(offset, before);
        if (read != RecordRead::Whole) return read;
        first = &before;
    }
    const FILELOCK range{static_cast<LONG>(offset), static_cast<LONG>(kRecordSize)};
    const APIRET lock = DosSetFileLocks(g_app.usernetFile, nullptr, &range, 0, LOCK_SHARED);
    if (lock == ERROR_LOCK_VIOLATION) return RecordRead::Busy;
    // Any other failure is a file system that takes no locks (some network
    // shares): the check for a node's lock after the second read is what is
    // left.
    const bool locked = lock == NO_ERROR;
    const RecordRead read = ReadAt(offset, image);
    if (locked) DosSetFileLocks(g_app.usernetFile, &range, nullptr, 0, LOCK_SHARED);
    if (read != RecordRead::Whole) return read;
    if (image != *first) return RecordRead::Busy;
    return locked || !DosRangeWriteLocked(g_app.usernetFile, offset, kRecordSize)
               ? RecordRead::Whole
               : RecordRead::Busy;
}
