// The guarded read of one record on an explicit file handle, so that the
// monitor and the tools that write records read them the same way.
#pragma once

#include <cstdint>

#include "platform/dos/doscalls.h"
#include "usernet/node_record.h"

enum class RecordRead {
    Whole,  // the record as a node last finished writing it
    Short,  // the file ends before the record does, or the read failed
    Busy,   // a node holds it under its write lock, or it changed while read
};

// A read that a node writing under its lock cannot tear: a shared lock on the
// record's 189 bytes, taken without waiting, is held across the read. A second
// read that must agree with it catches nodes that write without a lock.
// `first`, when given, is that other read, made just before.
RecordRead ReadRecordGuardedAt(HFILE file, std::uint64_t offset, RecordImage& image,
                               const RecordImage* first = nullptr);

// The guarded read, tried again while the record is busy, for up to waitMs on
// the wait clock: the time a node gets to finish its write.
RecordRead ReadRecordGuardedWaiting(HFILE file, std::uint64_t offset, RecordImage& image,
                                    ULONG waitMs);
