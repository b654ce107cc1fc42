// Writing one record over its old bytes so that the file never holds a mix of
// the two: the record's new bytes in full, or its old ones.
#pragma once

#include <cstdint>

#include "platform/dos/doscalls.h"
#include "usernet/node_record.h"

// For a caller that holds the exclusive lock on the record. Makes sure the
// record's bytes have room on the disk, then writes the image; a write that
// still stops short gets the record's old bytes put back. True when the new
// record is in the file; false when it is not, the old one then being there
// (nothing at all is written when the room cannot be had or the old bytes
// cannot be read).
bool WriteRecordWhole(HFILE file, std::uint64_t offset, const RecordImage& image);
