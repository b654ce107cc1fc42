/*
 * Turns the result of a record commit into the sysop's message and into a list of writes that can
 * be taken back. FinishMonitorCommit stores each landed write with both record images and the
 * file's identity, and UndoLastWrite sends the stored entries through CommitRecord again with the
 * images the other way round. Between BeginMonitorBatch and EndMonitorBatch the landed writes
 * gather in that one list; outside a batch each one replaces it. Handle, path and node count come
 * from g_app at the time of the call, so a replaced file has to be taken up before a commit is
 * started.
 */
#include "monitor/monitor_commit.h"

#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/error.h"
#include "monitor/monitor_calls.h"
#include "platform/text/cp437.h"
#include "usernet/record_changes.h"
#include "usernet/write_trail.h"

namespace {

// Undo needs both images: written to tell whether the record still holds this write, before to
// know what to put back. nodeCount is kept because a record's offset is worked out from it as well
// as from the node number.
struct LastWrite {
    unsigned node = 0;
    unsigned nodeCount = 0;
    FILEIDENTITY file{};
    RecordImage before{};
    RecordImage written{};
};

// The last write, or every write of the last batch (a tagged action).
std::vector<LastWrite> g_lastWrites;
bool g_batchOpen = false;
bool g_batchStarted = false;  // the open batch has had its first write

}  // namespace

// Built afresh for each use: a target kept while a replaced file is taken up would still carry the
// old handle and count.
UsernetTarget MonitorTarget() {
    UsernetTarget target;
    target.file = g_app.usernetFile;
    target.path = g_app.usernetPathOpened;
    target.trailName = Cp437ToUtf8(g_app.usernetPathOpened);
    target.nodeCount = g_app.nodeCount;
    return target;
}

void ReportRefusedMonitorWrite(const char* kind, unsigned k, const RecordImage& before,
                               const RecordImage& after, const std::string& why) {
    TrailWrite write = RefusedWrite(kind, MonitorTarget().trailName, k, why);
    // RefusedWrite is handed no images, so the flag is set here along with the two that are.
    write.recordRead = true;
    write.before = before;
    write.after = after;
    TrailReport(write);
}

std::string ReadOnlyRefusal() {
    return "no write access to the file";
}

// With k 12 and 10 nodes: "no node 12 in the file (it has 10)". The count is the current one, so
// ask after the file has been followed.
std::string NodeGoneRefusal(unsigned k) {
    return "no node " + std::to_string(k) + " in the file (it has " +
           std::to_string(g_app.nodeCount) + ")";
}

// An outcome other than Written leaves the undo list alone, so an earlier write can still be taken
// back after a failed one.
bool FinishMonitorCommit(unsigned k, const CommitResult& result) {
    switch (result.outcome) {
        case CommitOutcome::Written: {
            LastWrite last{k, g_app.nodeCount, {}, result.before, result.after};
            // A batch's first write starts what undo takes back; the rest join it.
            if (!g_batchOpen || !g_batchStarted) g_lastWrites.clear();
            // Outside a batch this stays false, so the next write clears the list again. In a
            // batch writing nodes 3, 5 and 7, node 3 clears it and sets this, then 5 and 7 are
            // added: UndoableCount gives 3 and UndoableNode gives 3.
            g_batchStarted = g_batchOpen;
            if (DosQueryFileIdentity(g_app.usernetFile, &last.file) == NO_ERROR) {
                g_lastWrites.push_back(last);
            }  // else a write that cannot be told from another file's: not undone
            return true;
        }
        case CommitOutcome::LockNotHad:
            // The program is to end: no message nobody may read.
            if (!DosStopRequested())
                ShowError("Unable to set file lock.\rThis node is being updated.");
            return false;
        case CommitOutcome::RecordChanged:
        case CommitOutcome::FileChanged:
        case CommitOutcome::ShortWrite:
        case CommitOutcome::NoRoom:
            ShowError("Error updating file!\rERROR Line 1151");
            return true;
    }
    return true;
}

// The list is not cleared here but by the first write that lands, so a batch in which nothing
// lands keeps the earlier write undoable.
void BeginMonitorBatch() {
    g_batchOpen = true;
    g_batchStarted = false;
}

void EndMonitorBatch() {
    g_batchOpen = false;
    g_batchStarted = false;
}

// 0 can stand for none because nodes are numbered from 1.
unsigned UndoableNode() {
    return g_lastWrites.empty() ? 0 : g_lastWrites.front().node;
}

unsigned UndoableCount() {
    return static_cast<unsigned>(g_lastWrites.size());
}

namespace {

// Count and identity are checked before the commit, since in another file, or at another count,
// the same node number leads to a different record.
UndoOutcome UndoOne(const LastWrite& last) {
    FILEIDENTITY now{};
    if (g_app.nodeCount != last.nodeCount ||
        DosQueryFileIdentity(g_app.usernetFile, &now) != NO_ERROR || !(now == last.file)) {
        ReportRefusedMonitorWrite("undo", last.node, last.written, last.before,
                                  "the file written then is not the file open now");
        return UndoOutcome::FileChangedSince;
    }
    const CommitResult result = CommitRecord(MonitorTarget(), last.node, last.written,
                                             UndoChange(last.written, last.before), "undo");
    switch (result.outcome) {
        case CommitOutcome::Written:
            return UndoOutcome::Undone;
        case CommitOutcome::RecordChanged:
            return UndoOutcome::ChangedSince;
        case CommitOutcome::LockNotHad:
            if (!DosStopRequested())
                ShowError("Unable to set file lock.\rThis node is being updated.");
            return UndoOutcome::NotWritten;
        case CommitOutcome::FileChanged:
        case CommitOutcome::ShortWrite:
        case CommitOutcome::NoRoom:
            ShowError("Error updating file!\rERROR Line 1151");
            return UndoOutcome::NotWritten;
    }
    return UndoOutcome::NotWritten;
}

}  // namespace

UndoOutcome UndoLastWrite(std::vector<unsigned>* leftAlone) {
    if (g_lastWrites.empty()) return UndoOutcome::NothingToUndo;
    // What is undone is undone once (the undo itself is not undone); a write
    // not taken back stays for another try.
    const std::vector<LastWrite> writes = std::move(g_lastWrites);
    g_lastWrites.clear();
    // The outcome only moves away from Undone, and NotWritten outranks the rest: ChangedSince for
    // node 3 and then NotWritten for node 5 gives NotWritten, and so does the reverse order.
    // Between the other two, the first met stays.
    UndoOutcome outcome = UndoOutcome::Undone;
    for (const LastWrite& last : writes) {
        const UndoOutcome one = UndoOne(last);
        if (one == UndoOutcome::Undone) continue;
        g_lastWrites.push_back(last);
        if (leftAlone != nullptr) leftAlone->push_back(last.node);
        // A write that failed says so itself; a changed record is for the caller to name.
        if (outcome == UndoOutcome::Undone || one == UndoOutcome::NotWritten) outcome = one;
        if (one == UndoOutcome::NotWritten && DosStopRequested()) break;
    }
    return outcome;
}

void ForgetLastWrite() {
    g_lastWrites.clear();
}

// The 10 seconds are fixed text, not worked out from kRecordLockWaitMs, which ReadNodeForAction
// waits by; a change to that wait has to be made here too.
std::string RecordKeptChangingText(unsigned k, const char* outcome) {
    return "Node " + std::to_string(k) +
           "'s record kept changing while it was read,\rfor 10 seconds: a program writes it "
           "without locking it.\r" +
           outcome;
}
