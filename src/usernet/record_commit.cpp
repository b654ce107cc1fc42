#include "usernet/record_commit.h"

#include "usernet/record_write.h"
#include "usernet/usernet_reader.h"
#include "usernet/write_trail.h"

namespace {

CommitResult Report(const UsernetTarget& target, unsigned k, const char* kind,
                    CommitResult result) {
    TrailWrite write;
    write.kind = kind;
    write.fileUtf8 = target.trailName;
    write.node = k;
    write.before = result.before;
    write.after = result.after;
    write.written = result.outcome == CommitOutcome::Written;
    if (!write.written) write.failure = CommitOutcomeText(result.outcome);
    TrailReport(write);
    return result;
}

// The header's six bytes as they are now: valid, and the node count the
// record's offset was taken from.
bool HeaderGivesNodeCount(const UsernetTarget& target) {
    HeaderImage image{};
    if (!ReadHeaderImage(target.file, image)) return false;
    const HeaderLook look = CheckHeaderBytes(image.data(), image.size());
    return look.check == HeaderCheck::Good && look.header.nodeCount == target.nodeCount;
}

}  // namespace

const char* CommitOutcomeText(CommitOutcome outcome) {
    switch (outcome) {
        case CommitOutcome::Written:
            return "written";
        case CommitOutcome::LockNotHad:
            return "the record stayed locked by another process";
        case CommitOutcome::FileChanged:
            return "the file was replaced, cut short or given another header";
        case CommitOutcome::ShortWrite:
            return "the write stopped short";
        case CommitOutcome::NoRoom:
            return "no room on the disk for the record";
        case CommitOutcome::RecordChanged:
            return "the record was changed by a node since";
    }
    return "unknown";
}

CommitResult CommitRecord(const UsernetTarget& target, unsigned k, const RecordImage& basis,
                          const RecordChange& change, const char* kind) {
    CommitResult result;
    result.before = basis;
    change(basis, result.after);  // for the trail, should the lock not be had

    const std::uint64_t offset = RecordOffset(target.nodeCount, k);
    const FILELOCK record{static_cast<LONG>(offset), static_cast<LONG>(kRecordSize)};
    // Also when the wait was cut short because the program is to end.
    if (DosSetFileLocks(target.file, nullptr, &record, kRecordLockWaitMs, LOCK_EXCLUSIVE) !=
        NO_ERROR) {
        result.outcome = CommitOutcome::LockNotHad;
        return Report(target, k, kind, result);
    }
    auto unlock = [&] { DosSetFileLocks(target.file, &record, nullptr, 0, LOCK_EXCLUSIVE); };
    // Checked under the lock: a file cut short meanwhile would otherwise grow
    // back with zeros up to the record, a file renamed over ours while we
    // waited would never see the write, and a header rewritten in place with
    // another node count puts the record somewhere else.
    FILESTATE state{};
    if (DosQueryFileState(target.file, target.path, &state) != NO_ERROR || state.replaced ||
        state.size < offset + kRecordSize || !HeaderGivesNodeCount(target) ||
        ReadRecordAt(target.file, offset, result.before) != RecordRead::Whole) {
        unlock();
        result.outcome = CommitOutcome::FileChanged;
        return Report(target, k, kind, result);
    }
    // No node that takes its lock can be half-way through the record now.
    if (!change(result.before, result.after)) {
        unlock();
        result.outcome = CommitOutcome::RecordChanged;
        return Report(target, k, kind, result);
    }
    const RecordWriteResult write =
        WriteRecordWhole(target.file, offset, result.before, result.after);
    // Released before anything is shown, so the node is not kept waiting on a box.
    unlock();
    switch (write) {
        case RecordWriteResult::Written:
            result.outcome = CommitOutcome::Written;
            break;
        case RecordWriteResult::NoRoom:
            result.outcome = CommitOutcome::NoRoom;
            break;
        case RecordWriteResult::ShortWrite:
            result.outcome = CommitOutcome::ShortWrite;
            break;
    }
    return Report(target, k, kind, result);
}
