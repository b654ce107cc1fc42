/*
 * Reads a node's record for the sysop's question and, in a later call, commits the new status.
 * Time passes between the two, so the read and both commits each probe access, take up a replaced
 * file and only then test the node number against the current count. The image ReadNodeForAction
 * fills is the one the commits take as the record the question showed. CommitRecord does the
 * writing, and FinishMonitorCommit shows its outcome and keeps a landed write for undo.
 */
#include "monitor/node_action.h"

#include "app/app_state.h"
#include "app/error.h"
#include "monitor/monitor_calls.h"
#include "monitor/monitor_commit.h"
#include "monitor/record_update.h"
#include "monitor/replaced_file.h"
#include "usernet/record_changes.h"
#include "usernet/usernet_reader.h"
#include "usernet/write_trail.h"

namespace {

// With 10 nodes, 1 and 10 pass while 0 and 11 do not. Where the file is followed, test after that,
// as nodeCount may have changed.
bool IsNode(unsigned k) {
    return k >= 1 && k <= g_app.nodeCount;
}

}  // namespace

bool ReadNodeForAction(unsigned k, RecordImage& image) {
    ProbeReadAccess();
    FollowReplacedUsernetFile();
    if (!IsNode(k)) {
        TrailReport(RefusedWrite("action", MonitorTarget().trailName, k, NodeGoneRefusal(k)));
        ShowError("That node is not in the new usernet file.");
        return false;
    }
    BusyReason why = BusyReason::Locked;
    const RecordRead read = ReadRecordGuardedWaiting(
        g_app.usernetFile, RecordOffset(g_app.nodeCount, k), image, kRecordLockWaitMs, &why);
    // Busy covers two cases, a record that stayed locked and one that kept changing. This one has
    // to be tested before plain Busy below, or the sysop would be told of a lock nobody holds.
    const bool changing = read == RecordRead::Busy && why == BusyReason::Changing;
    if (read != RecordRead::Whole) {
        TrailWrite failed;
        failed.kind = "action";
        failed.fileUtf8 = MonitorTarget().trailName;
        failed.node = k;
        failed.recordRead = false;
        failed.failure = changing                   ? "the record kept changing while it was read"
                         : read == RecordRead::Busy ? CommitOutcomeText(CommitOutcome::LockNotHad)
                                                    : "the file ends inside the record";
        TrailReport(failed);
    }
    if (changing) {
        ShowError(RecordKeptChangingText(k, "Nothing was done.").c_str());
        return false;
    }
    if (read == RecordRead::Busy) {
        ShowError("Unable to set file lock.\rThis node is being updated.");
        return false;
    }
    if (read != RecordRead::Whole) {
        // Node Edit's text; an action has nothing open to lose, so it is not fatal.
        ShowError("Read error.\rERROR Line 885");
        return false;
    }
    return true;
}

// Reads once without waiting, as nothing will be written; if the record cannot be had, the trail
// line goes out without images.
void ReportActionWithoutWriteAccess(unsigned k, unsigned char status) {
    RecordImage image{};
    if (!IsNode(k) || ReadRecordGuardedAt(g_app.usernetFile, RecordOffset(g_app.nodeCount, k),
                                          image) != RecordRead::Whole) {
        TrailReport(RefusedWrite("action", MonitorTarget().trailName, k, ReadOnlyRefusal()));
        return;
    }
    RecordImage wanted{};
    // Run on images in memory, the change just works out the record that would have been written;
    // the file is not touched.
    ActionChange(status, std::nullopt)(image, wanted);
    ReportRefusedMonitorWrite("action", k, image, wanted, ReadOnlyRefusal());
}

bool CommitNodeAction(unsigned k, const RecordImage& asRead, unsigned char status,
                      std::optional<std::string> message) {
    const RecordChange change = ActionChange(status, std::move(message));
    // A refusal comes before the record is read under the lock, so the image for the trail is
    // worked out from asRead.
    auto refused = [&](const std::string& why) {
        RecordImage wanted{};
        change(asRead, wanted);
        ReportRefusedMonitorWrite("action", k, asRead, wanted, why);
    };
    if (!ProbeWriteAccess()) {  // a file open for reading only
        refused(ReadOnlyRefusal());
        return true;
    }
    FollowReplacedUsernetFile();
    if (!IsNode(k)) {
        refused(NodeGoneRefusal(k));
        ShowError("Error updating file!\rERROR Line 1151");
        return true;
    }
    const CommitResult result = CommitRecord(MonitorTarget(), k, asRead, change, "action");
    return FinishMonitorCommit(k, result);
}

AskedAction CommitAskedNodeAction(unsigned k, const RecordImage& asAsked, unsigned char status,
                                  std::optional<std::string> message, RecordImage& now) {
    if (!ProbeWriteAccess()) return AskedAction::Done;  // a file open for reading only
    FollowReplacedUsernetFile();
    if (!IsNode(k)) {
        ShowError("Error updating file!\rERROR Line 1151");
        return AskedAction::Done;
    }
    const CommitResult result =
        CommitRecord(MonitorTarget(), k, asAsked,
                     SameCallerActionChange(asAsked, status, std::move(message)), "action");
    // Taken out before FinishMonitorCommit, which would show this outcome as a file error. now is
    // set in this case alone; passed back as asAsked, it lets the next question name the caller
    // found here.
    if (result.outcome == CommitOutcome::RecordChanged) {
        now = result.before;
        return AskedAction::CallerChanged;
    }
    return FinishMonitorCommit(k, result) ? AskedAction::Done : AskedAction::LockNotHad;
}
