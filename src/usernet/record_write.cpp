#include "usernet/record_write.h"

RecordWriteResult WriteRecordWhole(HFILE file, std::uint64_t offset, const RecordImage& old,
                                   const RecordImage& image) {
    // A full disk would otherwise take the first part of the record and
    // refuse the rest, on a file whose pages are allocated as they are written.
    const APIRET room = DosAllocateRange(file, offset, kRecordSize);
    if (room != NO_ERROR && room != ERROR_NOT_SUPPORTED) return RecordWriteResult::NoRoom;

    ULONG written = 0;
    const APIRET rc = DosWriteAt(file, offset, image.data(), kRecordSize, &written);
    if (rc == NO_ERROR && written == kRecordSize) return RecordWriteResult::Written;
    // Stopped short all the same (an I/O error, a file system that could not
    // promise the room): only the bytes that went in changed, and they have
    // their room now.
    if (written > 0) {
        ULONG restored = 0;
        DosWriteAt(file, offset, old.data(), written, &restored);
    }
    return RecordWriteResult::ShortWrite;
}
