// Writing one record over its old bytes so that the file never holds a mix of
// the two: the record's new bytes in full, or its old ones.
#pragma once

#include <cstdint>

#include "platform/dos/doscalls.h"
#include "usernet/node_record.h"

enum class RecordWriteResult {
    Written,     // the new record, whole
    NoRoom,      // no room on the disk for it: nothing written
    ShortWrite,  // the write stopped part of the way; the old bytes put back
};

// For a caller that holds the exclusive lock on the record and has read its
// bytes as they are (`old`). Makes sure the record's bytes have room on the
// disk, then writes `image`; a write that still stops short gets the old
// bytes put back.
RecordWriteResult WriteRecordWhole(HFILE file, std::uint64_t offset, const RecordImage& old,
                                   const RecordImage& image);
