// The monitor's side of the commit: its open usernet file as the target, the
// Node Edit texts for each outcome, and the last write of the run kept for
// undo.
#pragma once

#include <string>

#include "usernet/record_commit.h"

UsernetTarget MonitorTarget();

// The trail line of a write the monitor refuses before the commit (the file
// open for reading only, the node gone), with the record as read and the one
// that was to be written.
void ReportRefusedMonitorWrite(const char* kind, unsigned k, const RecordImage& before,
                               const RecordImage& after, const std::string& why);

// The reasons those lines give.
std::string ReadOnlyRefusal();
std::string NodeGoneRefusal(unsigned k);

// Shows the outcome's text, as Node Edit does, and keeps a write that landed
// for undo. False only when the lock was not had.
bool FinishMonitorCommit(unsigned k, const CommitResult& result);

// The node of the write undo would take back, or 0 when there is none.
unsigned UndoableNode();

enum class UndoOutcome {
    Undone,
    NothingToUndo,
    ChangedSince,  // a node (or another file) holds something else now: nothing written
    NotWritten,    // the commit failed; its text has been shown
};

// Writes back the record as it was before the last write of this run, under
// the commit's lock, only while the record still holds exactly that write.
UndoOutcome UndoLastWrite();

// Forgets the last write (a new file taken up, a test starting over).
void ForgetLastWrite();
