// Reading one node's record for the Node Edit dialog and writing it back in
// place under a lock on exactly that record.
#pragma once

#include "usernet/node_record.h"
#include "usernet/record_edits.h"

// The dialog's copy of the record, from ReadNodeForEdit until OK or Cancel.
NodeRecord& NodeEditCopy();

// The access checks before the first read and the first write of the run,
// each with its failure text; once one has passed no more are made. The write
// check is false, after its text, for a file open for reading only: nothing
// may be written then.
void ProbeReadAccess();
bool ProbeWriteAccess();

// Reads node k's record into the edit copy, guarded as the poller reads, and
// waiting up to 10 seconds for a node that is rewriting it. False, after
// "Unable to set file lock.", when the node does not finish in that time, and
// false with no message when the program is asked to end meanwhile; a
// read that cannot get the whole record ends in "Read error." and the fatal stop.
bool ReadNodeForEdit(unsigned k);

// Applies the edits to the edit copy (name, city and operation in capitals),
// stamps the time of day and writes the record back under an exclusive lock,
// waiting up to 10 seconds for it. False only when the lock cannot be had (with
// no message when the wait ended because the program is asked to end); a
// write that cannot be done whole (no room on the disk, a write that stops
// short) leaves the old record in the file, is reported and still gives true.
bool CommitNodeEdit(unsigned k, const NodeEdits& edits);
