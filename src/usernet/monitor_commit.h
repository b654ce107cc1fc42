// The monitor's side of the commit: its open usernet file as the target, the
// Node Edit texts for each outcome, and the last write of the run kept for
// undo.
#pragma once

#include <string>

#include "usernet/record_commit.h"

UsernetTarget MonitorTarget();

// Shows the outcome's text, as Node Edit does, and keeps a write that landed
// for undo. False only when the lock was not had.
bool FinishMonitorCommit(unsigned k, const CommitResult& result);

// The node of the write undo would take back, or 0 when there is none.
unsigned UndoableNode();

enum class UndoOutcome {
    Undone,
    NothingToUndo,
    ChangedSince,      // the record holds something else now: nothing written
    FileChangedSince,  // another file is open now, or the count moved: nothing written
    NotWritten,        // the commit failed; its text has been shown
};

// Writes back the record as it was before the last write of this run, under
// the commit's lock, only while the record still holds exactly that write.
UndoOutcome UndoLastWrite();

// Forgets the last write (a new file taken up, a test starting over).
void ForgetLastWrite();

// What a guarded read that stayed refused for the whole wait says, when the
// record kept changing between its two reads rather than staying locked:
// what happened, then `outcome` (what the program did not do).
std::string RecordKeptChangingText(unsigned k, const char* outcome);
