/*
 * Turns a node number into a byte offset from the current node count and reads that record through
 * the monitor's open handle. Callers must keep k within 1 to nodeCount first, since no range check
 * happens here.
 */
#include "usernet/record_read.h"

#include "app/app_state.h"
#include "platform/dos/doscalls.h"

namespace {

RecordRead ReadAt(std::uint64_t offset, RecordImage& image) {
    ULONG got = 0;
    // A read cut off by the file's end is caught by the count.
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

RecordRead ReadRecordGuarded(unsigned k, RecordImage& image, const RecordImage* first) {
    return ReadRecordGuardedAt(g_app.usernetFile, RecordOffset(g_app.nodeCount, k), image, first);
}
