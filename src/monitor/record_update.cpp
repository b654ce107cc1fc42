#include "monitor/record_update.h"

#include <string>

#include "app/app_state.h"
#include "app/error.h"
#include "app/failure_cause.h"
#include "monitor/monitor_calls.h"
#include "monitor/monitor_commit.h"
#include "monitor/record_read.h"
#include "monitor/replaced_file.h"
#include "platform/dos/doscalls.h"
#include "usernet/record_changes.h"

namespace {

constexpr int kProbeAttempts = 10;

NodeRecord g_editCopy{};
RecordImage g_editRead{};  // the record as the dialog read it, for the trail

// Up to ten access checks of the path the file was opened with. Once one has
// passed, no more are made in this run. A failure is reported, not fatal.
void ProbeAccess(ULONG mode, const char* failureText) {
    if (g_app.access == AccessState::Verified) return;
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        if (DosQueryPathInfo(g_app.usernetPathOpened, mode) == NO_ERROR) {
            g_app.access = AccessState::Verified;
            return;
        }
    }
    ShowError(failureText);
}

bool IsNode(unsigned k) {
    return k >= 1 && k <= g_app.nodeCount;
}

}  // namespace

NodeRecord& NodeEditCopy() {
    return g_editCopy;
}

void ProbeReadAccess() {
    ProbeAccess(ACCESS_READ, "Unable to gain read access\rto usernet file\rERROR Line 875");
}

bool ProbeWriteAccess() {
    if (g_app.usernetReadOnly) {
        ShowError("Unable to gain write access\rto usernet file\rERROR Line 1132");
        return false;
    }
    ProbeAccess(ACCESS_WRITE, "Unable to gain write access\rto usernet file\rERROR Line 1132");
    return true;
}

bool ReadNodeForEdit(unsigned k) {
    ProbeReadAccess();
    FollowReplacedUsernetFile();
    if (!IsNode(k)) {
        // A new file with fewer nodes, followed now or by the poller before:
        // the line chosen is gone, not the record broken.
        ShowError("That node is not in the new usernet file.");
        return false;
    }
    // The same guard as the poller's, so that a node in the middle of its
    // write never shows in the dialog, nor goes back to the file on OK; the
    // node gets the commit's lock wait to finish.
    RecordImage image{};
    BusyReason why = BusyReason::Locked;
    const RecordRead read = ReadRecordGuardedWaiting(
        g_app.usernetFile, RecordOffset(g_app.nodeCount, k), image, kRecordLockWaitMs, &why);
    if (read == RecordRead::Busy) {
        // The program is to end: no dialog, and no message nobody may read.
        if (DosStopRequested()) return false;
        if (why == BusyReason::Changing) {
            ShowError(RecordKeptChangingText(k, "The record is not opened for editing.").c_str());
        } else {
            ShowError("Unable to set file lock.\rThis node is being updated.");
        }
        return false;
    }
    if (read != RecordRead::Whole) {
        NoteFailureCause(g_app.usernetPathOpened,
                         "the record of node " + std::to_string(k) + " cannot be read in full");
        ShowError("Read error.\rERROR Line 885");
        FatalStop();
    }
    g_editRead = image;
    g_editCopy = DecodeNodeRecord(image);
    return true;
}

bool CommitNodeEdit(unsigned k, const NodeEdits& edits) {
    ApplyEdits(g_editCopy, edits);
    // Opened for reading only (this user may watch, not write): nothing is
    // written, and the write-access text says so.
    const RecordImage wanted = EncodeNodeRecord(g_editCopy);
    if (!ProbeWriteAccess()) {
        ReportRefusedMonitorWrite("edit", k, g_editRead, wanted, ReadOnlyRefusal());
        return true;
    }
    if (!IsNode(k)) {  // no such record: nothing can be written
        ReportRefusedMonitorWrite("edit", k, g_editRead, wanted, NodeGoneRefusal(k));
        ShowError("Error updating file!\rERROR Line 1151");
        return true;
    }

    // An edit is written only into the file the path names now.
    FollowReplacedUsernetFile();
    if (!IsNode(k)) {  // the new file has fewer nodes
        ReportRefusedMonitorWrite("edit", k, g_editRead, wanted, NodeGoneRefusal(k));
        ShowError("Error updating file!\rERROR Line 1151");
        return true;
    }
    const CommitResult result =
        CommitRecord(MonitorTarget(), k, g_editRead, WholeRecordChange(wanted), "edit");
    return FinishMonitorCommit(k, result);
}
