// The usernet file as a simulated node uses it: its own record, read and
// written under a classic POSIX lock on exactly that record, as BBS nodes do.
#pragma once

#include <string>

#include "usernet/node_record.h"
#include "usernet/usernet_reader.h"

// Exit statuses shared by the subcommands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;   // the system refused: open, read, write, lock
inline constexpr int kExitBadValue = 2;  // no such node, a text too long, a bad header
inline constexpr int kExitUsage = 64;

struct SimFile {
    int fd = -1;
    std::string path;
    UsernetHeader header{};
};

// Prints "usernet-sim: " and the message on standard error.
void Complain(const std::string& message);

// Opens an existing usernet file and reads its header; complains and gives an
// exit status other than kExitOk when it cannot.
int OpenSimFile(const std::string& path, bool forWriting, SimFile& file);
void CloseSimFile(SimFile& file);

// Checks 1 <= k <= N; complains otherwise.
bool CheckNode(const SimFile& file, unsigned k);

// Classic POSIX write lock on node k's record; wait or fail at once.
bool LockRecord(const SimFile& file, unsigned k, bool wait);
void UnlockRecord(const SimFile& file, unsigned k);

bool ReadRecord(const SimFile& file, unsigned k, NodeRecord& record);
// The usernet reader's guarded read, waiting up to a second for a node that
// holds the record under its write lock; Busy when it still does.
RecordRead ReadRecordWhole(const SimFile& file, unsigned k, NodeRecord& record);
bool WriteRecord(const SimFile& file, unsigned k, const NodeRecord& record);

// The local time of day in seconds, as a node stamps lastUpdate.
LONG TimeOfDayNow();
