// The one commit of a record, on an explicit file handle: the monitor's Node
// Edit, its one-key actions and undo, and korvane2-node all write through it.
// Under an exclusive lock on exactly the record, taken with a ten-second wait,
// it checks that the file is still the one the path names, holds the whole
// record and has the header the record's offset was taken from, reads the
// record as it is, writes the new one (its room on the disk asked for first;
// the old bytes put back after a write that stops short), lets go, and
// reports the write to the trail. The wait ends at once, as LockNotHad, when
// the program is asked to end (DosSetStopCheck).
#pragma once

#include <functional>
#include <string>

#include "platform/dos/doscalls.h"
#include "usernet/node_record.h"

inline constexpr ULONG kRecordLockWaitMs = 10000;

struct UsernetTarget {
    HFILE file = NULLHFILE;
    const char* path = nullptr;  // as the dos layer takes paths, for the replaced-file check
    std::string trailName;       // the file as the trail names it (UTF-8)
    unsigned nodeCount = 0;
};

enum class CommitOutcome {
    Written,
    LockNotHad,     // another holder kept the record past the wait
    FileChanged,    // replaced, cut short, another header, or its record unreadable
                    // under the lock
    ShortWrite,     // the write stopped part of the way; the old bytes put back
    NoRoom,         // no room on the disk for the record: nothing written
    RecordChanged,  // the record is not what the change was made for: nothing written
};

struct CommitResult {
    CommitOutcome outcome = CommitOutcome::LockNotHad;
    RecordImage before{};  // the record under the lock, when it was read
    RecordImage after{};   // what was (or was to be) written
};

// Makes the record to write from the record as it is under the lock; false
// when the change no longer applies to it (next then holds what it would have
// written, for the trail).
using RecordChange = std::function<bool(const RecordImage& current, RecordImage& next)>;

// Commits node k. `basis` is the record the change was made from, for the
// trail when the lock is not had; kind names the write in the trail.
CommitResult CommitRecord(const UsernetTarget& target, unsigned k, const RecordImage& basis,
                          const RecordChange& change, const char* kind);

// The text of an outcome for the trail and the tools.
const char* CommitOutcomeText(CommitOutcome outcome);
