#include "usernet/record_update.h"

#include <string>

#include "app/app_state.h"
#include "app/error.h"
#include "app/failure_cause.h"
#include "platform/dos/doscalls.h"
#include "usernet/record_read.h"
#include "usernet/replaced_file.h"

namespace {

constexpr int kProbeAttempts = 10;
constexpr ULONG kLockWaitMs = 10000;
// Between two guarded reads of a record a node is writing.
constexpr ULONG kBusyPauseMs = 20;

NodeRecord g_editCopy{};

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

std::string Capitals(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

LONG TimeOfDayNow(LONG fallback) {
    DATETIME now{};
    if (DosGetDateTime(&now) != NO_ERROR) return fallback;
    return now.hours * 3600 + now.minutes * 60 + now.seconds;
}

void ApplyEdits(NodeRecord& record, const NodeEdits& edits) {
    StoreFieldText(record.name, sizeof record.name, Capitals(edits.name));
    StoreFieldText(record.city, sizeof record.city, Capitals(edits.city));
    StoreFieldText(record.operation, sizeof record.operation, Capitals(edits.operation));
    // The field holds 80 characters, but the monitor writes at most 79.
    StoreFieldText(record.message, kMessageMax + 1, edits.message);
    if (edits.mailWaiting) record.mailWaiting = 1;
    record.lastUpdate = TimeOfDayNow(record.lastUpdate);
    if (edits.hasStatus) record.status = edits.status;
}

}  // namespace

NodeRecord& NodeEditCopy() {
    return g_editCopy;
}

bool ReadNodeForEdit(unsigned k) {
    ProbeAccess(ACCESS_READ, "Unable to gain read access\rto usernet file\rERROR Line 875");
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
    const std::int64_t deadline = DosQueryWaitClock() + kLockWaitMs;
    RecordImage image{};
    RecordRead read = ReadRecordGuarded(k, image);
    while (read == RecordRead::Busy && DosQueryWaitClock() < deadline) {
        DosSleep(kBusyPauseMs);
        read = ReadRecordGuarded(k, image);
    }
    if (read == RecordRead::Busy) {
        ShowError("Unable to set file lock.\rThis node is being updated.");
        return false;
    }
    if (read != RecordRead::Whole) {
        NoteFailureCause(g_app.usernetPathOpened,
                         "the record of node " + std::to_string(k) + " cannot be read in full");
        ShowError("Read error.\rERROR Line 885");
        FatalStop();
    }
    g_editCopy = DecodeNodeRecord(image);
    return true;
}

bool CommitNodeEdit(unsigned k, const NodeEdits& edits) {
    ApplyEdits(g_editCopy, edits);
    // Opened for reading only (this user may watch, not write): nothing is
    // written, and the write-access text says so.
    if (g_app.usernetReadOnly) {
        ShowError("Unable to gain write access\rto usernet file\rERROR Line 1132");
        return true;
    }
    ProbeAccess(ACCESS_WRITE, "Unable to gain write access\rto usernet file\rERROR Line 1132");
    if (!IsNode(k)) {  // no such record: nothing can be written
        ShowError("Error updating file!\rERROR Line 1151");
        return true;
    }

    // An edit is written only into the file the path names now.
    FollowReplacedUsernetFile();
    if (!IsNode(k)) {  // the new file has fewer nodes
        ShowError("Error updating file!\rERROR Line 1151");
        return true;
    }
    const std::uint64_t offset = RecordOffset(g_app.nodeCount, k);
    const FILELOCK record{static_cast<LONG>(offset), static_cast<LONG>(kRecordSize)};
    if (DosSetFileLocks(g_app.usernetFile, nullptr, &record, kLockWaitMs, LOCK_EXCLUSIVE) !=
        NO_ERROR) {
        ShowError("Unable to set file lock.\rThis node is being updated.");
        return false;
    }
    // Checked under the lock: a file cut short meanwhile would otherwise grow
    // back with zeros up to the record, and a file renamed over ours while we
    // waited would never see the edit.
    FILESTATE state{};
    if (DosQueryFileState(g_app.usernetFile, g_app.usernetPathOpened, &state) != NO_ERROR ||
        state.replaced || state.size < offset + kRecordSize) {
        DosSetFileLocks(g_app.usernetFile, &record, nullptr, 0, LOCK_EXCLUSIVE);
        ShowError("Error updating file!\rERROR Line 1151");
        return true;
    }
    const RecordImage image = EncodeNodeRecord(g_editCopy);
    ULONG written = 0;
    const APIRET rc = DosWriteAt(g_app.usernetFile, offset, image.data(), kRecordSize, &written);
    // Released before anything is shown, so the node is not kept waiting on a box.
    DosSetFileLocks(g_app.usernetFile, &record, nullptr, 0, LOCK_EXCLUSIVE);
    if (rc != NO_ERROR || written != kRecordSize)
        ShowError("Error updating file!\rERROR Line 1151");
    return true;
}
