/*
 * Ties the commit to the monitor's open file and remembers one write for undo. FinishMonitorCommit
 * stores the record before and after a write that landed, together with the file's identity and
 * node count. UndoLastWrite checks those against the file open now, then commits the old record on
 * condition that the written one is still there.
 */
#include "usernet/monitor_commit.h"

#include <optional>

#include "app/app_state.h"
#include "app/error.h"
#include "platform/text/cp437.h"
#include "usernet/record_changes.h"

namespace {

// Both images are needed: `written` is what the record must still hold, `before` is what goes
// back.
struct LastWrite {
    unsigned node = 0;
    unsigned nodeCount = 0;
    FILEIDENTITY file{};
    RecordImage before{};
    RecordImage written{};
};

std::optional<LastWrite> g_lastWrite;

}  // namespace

UsernetTarget MonitorTarget() {
    UsernetTarget target;
    target.file = g_app.usernetFile;
    target.path = g_app.usernetPathOpened;
    target.trailName = Cp437ToUtf8(g_app.usernetPathOpened);
    target.nodeCount = g_app.nodeCount;
    return target;
}

// True does not mean written: a failed write also gives true once its text is shown, and only a
// lock not had gives false.
bool FinishMonitorCommit(unsigned k, const CommitResult& result) {
    switch (result.outcome) {
        case CommitOutcome::Written: {
            LastWrite last{k, g_app.nodeCount, {}, result.before, result.after};
            if (DosQueryFileIdentity(g_app.usernetFile, &last.file) == NO_ERROR) {
                g_lastWrite = last;
            } else {
                g_lastWrite.reset();  // a write that cannot be told from another file's
            }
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

// 0 can stand for none because nodes are numbered from 1.
unsigned UndoableNode() {
    return g_lastWrite ? g_lastWrite->node : 0;
}

UndoOutcome UndoLastWrite() {
    if (!g_lastWrite) return UndoOutcome::NothingToUndo;
    const LastWrite last = *g_lastWrite;
    FILEIDENTITY now{};
    // The count is compared too, since a record's offset is worked out from it: with another count
    // the same node number may lie elsewhere in the file.
    if (g_app.nodeCount != last.nodeCount ||
        DosQueryFileIdentity(g_app.usernetFile, &now) != NO_ERROR || !(now == last.file)) {
        return UndoOutcome::FileChangedSince;  // the file written then is not the file open now
    }
    // Passing last.written as the expected record is what keeps undo from overwriting a later
    // update.
    const CommitResult result = CommitRecord(MonitorTarget(), last.node, last.written,
                                             UndoChange(last.written, last.before), "undo");
    switch (result.outcome) {
        case CommitOutcome::Written:
            g_lastWrite.reset();  // undone once; the undo itself is not undone
            return UndoOutcome::Undone;
        // Here and in the failures below the write stays remembered, so undo can be tried again.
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

void ForgetLastWrite() {
    g_lastWrite.reset();
}

// The ten seconds are fixed words in the text, not taken from the caller's wait.
std::string RecordKeptChangingText(unsigned k, const char* outcome) {
    return "Node " + std::to_string(k) +
           "'s record kept changing while it was read,\rfor 10 seconds: a program writes it "
           "without locking it.\r" +
           outcome;
}
