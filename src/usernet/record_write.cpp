#include "usernet/record_write.h"

bool WriteRecordWhole(HFILE file, std::uint64_t offset, const RecordImage& image) {
    // A full disk would otherwise take the first part of the record and
    // refuse the rest, on a file whose pages are allocated as they are written.
    const APIRET room = DosAllocateRange(file, offset, kRecordSize);
    if (room != NO_ERROR && room != ERROR_NOT_SUPPORTED) return false;

    // What goes back if the write stops short all the same (an I/O error, a
    // file system that could not promise the room).
    RecordImage old{};
    ULONG count = 0;
    if (DosReadAt(file, offset, old.data(), kRecordSize, &count) != NO_ERROR ||
        count != kRecordSize) {
        return false;
    }
    ULONG written = 0;
    const APIRET rc = DosWriteAt(file, offset, image.data(), kRecordSize, &written);
    if (rc == NO_ERROR && written == kRecordSize) return true;
    if (written > 0) {
        // Only the bytes that went in are changed; they have their room now.
        ULONG restored = 0;
        DosWriteAt(file, offset, old.data(), written, &restored);
    }
    return false;
}
