// The monitor's side of the commit: its open usernet file as the target, the
// Node Edit texts for each outcome, and the last write of the run kept for
// undo.
#pragma once

#include <string>
#include <vector>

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

// Between these, every write that lands joins one batch, which undo takes
// back as a whole (a tagged action).
void BeginMonitorBatch();
void EndMonitorBatch();

// The node of the write undo would take back (the first of a batch), or 0
// when there is none; and how many writes it would take back.
unsigned UndoableNode();
unsigned UndoableCount();

enum class UndoOutcome {
    Undone,
    NothingToUndo,
    ChangedSince,      // the record holds something else now: nothing written
    FileChangedSince,  // another file is open now, or the count moved: nothing written
    NotWritten,        // the commit failed; its text has been shown
};

// Writes back the record as it was before the last write of this run (each
// record of the last batch), under the commit's lock, only while the record
// still holds exactly that write. The nodes left as they are go to leftAlone.
// ChangedSince when any record had changed (and no write failed).
UndoOutcome UndoLastWrite(std::vector<unsigned>* leftAlone = nullptr);

// Forgets the last write (a new file taken up, a test starting over).
void ForgetLastWrite();

// What a guarded read that stayed refused for the whole wait says, when the
// record kept changing between its two reads rather than staying locked:
// what happened, then `outcome` (what the program did not do).
std::string RecordKeptChangingText(unsigned k, const char* outcome);
