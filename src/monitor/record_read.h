// The monitor's reads of one node's record, on the file it has open: the
// usernet reader's reads at the offsets of g_app's layout. Shared by the
// poller and Node Edit.
#pragma once

#include "usernet/node_record.h"
#include "usernet/usernet_reader.h"

// One read with no guard at all.
RecordRead ReadRecordUnguarded(unsigned k, RecordImage& image);

// The guarded read (see usernet_reader.h). `first`, when given, is a read
// made just before that the guarded one must agree with.
RecordRead ReadRecordGuarded(unsigned k, RecordImage& image, const RecordImage* first = nullptr);
