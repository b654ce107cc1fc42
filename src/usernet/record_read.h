// Reading one node's record so that a node caught in the middle of rewriting
// it is never taken for a whole record. Shared by the poller and Node Edit.
#pragma once

#include "platform/dos/doscalls.h"
#include "usernet/node_record.h"

enum class RecordRead {
    Whole,  // the record as a node last finished writing it
    Short,  // the file ends before the record does, or the read failed
    Busy,   // a node holds it under its write lock, or it changed while read
};

// One read of the file's header, for the start and for a replaced file; false
// when the read failed or the file is shorter than the header.
bool ReadHeaderImage(HFILE file, HeaderImage& image);

// One read with no guard at all.
RecordRead ReadRecordUnguarded(unsigned k, RecordImage& image);

// A read that a node writing under its lock cannot tear: a shared lock on the
// record's 189 bytes, taken without waiting, is held across the read. A second
// read that must agree with it catches nodes that write without a lock.
// `first`, when given, is that other read, made just before.
RecordRead ReadRecordGuarded(unsigned k, RecordImage& image, const RecordImage* first = nullptr);
