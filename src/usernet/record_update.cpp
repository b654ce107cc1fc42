#include "usernet/record_update.h"

#include "app/app_state.h"
#include "app/error.h"
#include "platform/dos/doscalls.h"

namespace {

constexpr int kProbeAttempts = 10;
constexpr ULONG kLockWaitMs = 10000;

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

void ReadNodeForEdit(unsigned k) {
    ProbeAccess(ACCESS_READ, "Unable to gain read access\rto usernet file\rERROR Line 875");
    RecordImage image{};
    ULONG got = 0;
    if (!IsNode(k) ||
        DosReadAt(g_app.usernetFile, RecordOffset(g_app.nodeCount, k), image.data(), kRecordSize,
                  &got) != NO_ERROR ||
        got != kRecordSize) {
        ShowError("Read error.\rERROR Line 885");
        FatalStop();
    }
    g_editCopy = DecodeNodeRecord(image);
}

bool CommitNodeEdit(unsigned k, const NodeEdits& edits) {
    ApplyEdits(g_editCopy, edits);
    ProbeAccess(ACCESS_WRITE, "Unable to gain write access\rto usernet file\rERROR Line 1132");
    if (!IsNode(k)) {  // no such record: nothing can be written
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
    const RecordImage image = EncodeNodeRecord(g_editCopy);
    ULONG written = 0;
    const APIRET rc = DosWriteAt(g_app.usernetFile, offset, image.data(), kRecordSize, &written);
    // Released before anything is shown, so the node is not kept waiting on a box.
    DosSetFileLocks(g_app.usernetFile, &record, nullptr, 0, LOCK_EXCLUSIVE);
    if (rc != NO_ERROR || written != kRecordSize)
        ShowError("Error updating file!\rERROR Line 1151");
    return true;
}
