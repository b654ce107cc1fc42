// Reading one node's record so that a node caught in the middle of rewriting
// it is never taken for a whole record. Shared by the poller and Node Edit.
#pragma once

#include "platform/dos/doscalls.h"
#include "usernet/guarded_read.h"
#include "usernet/node_record.h"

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
