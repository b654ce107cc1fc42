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
    std::cout << "locked node " << options.node << std::endl;
    if (options.seconds > 0) WaitForStopSignal(stop, options.seconds);
    UnlockRecord(file, options.node);
    CloseSimFile(file);
    return kExitOk;
}
