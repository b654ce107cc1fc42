/*
 * Takes the lock on one record, holds it for the given time or until a stop signal, and lets go.
 * With a half name it writes the record twice under that one lock, so a reader can be tested
 * against an unfinished update.
 */
#include <iostream>

#include "commands.h"
#include "sim_file.h"
#include "stop_signals.h"

int RunLock(const LockOptions& options) {
    const sigset_t stop = BlockStopSignals();
    SimFile file;
    if (int rc = OpenSimFile(options.file, true, file); rc != kExitOk) return rc;
    if (!CheckNode(file, options.node)) {
        CloseSimFile(file);
        return kExitBadValue;
    }
    if (!LockRecord(file, options.node, false)) {
        Complain(options.file + ": node " + std::to_string(options.node) +
                 " is locked by another process");
        CloseSimFile(file);
        return kExitFailure;
    }
    // A node in the middle of its update: the new name is in, the rest of
    // the record still as it was.
    NodeRecord record{};
    const bool half = !options.halfName.empty();
    // The record is read first so that only the name differs in this write; the same copy is
    // completed below.
    if (half && !(ReadRecord(file, options.node, record) &&
                  (StoreFieldText(record.name, sizeof record.name, options.halfName),
                   WriteRecord(file, options.node, record)))) {
        Complain(options.file + ": cannot write node " + std::to_string(options.node));
        UnlockRecord(file, options.node);
        CloseSimFile(file);
        return kExitFailure;
    }
    // endl flushes, so a script reading a pipe learns at once that the lock is held.
    std::cout << "locked node " << options.node << std::endl;
    if (options.seconds > 0) WaitForStopSignal(stop, options.seconds);
    int rc = kExitOk;
    if (half) {
        StoreFieldText(record.message, sizeof record.message, "finished");
        if (!WriteRecord(file, options.node, record)) rc = kExitFailure;
    }
    UnlockRecord(file, options.node);
    CloseSimFile(file);
    return rc;
}
