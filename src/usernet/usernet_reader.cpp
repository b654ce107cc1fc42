/*
 * Reads the header and records of a usernet file through the caller's handle, and tells whether a
 * path still names that file. A guarded read compares two copies of a record, the second made
 * under a shared lock where the file system grants one. The waiting forms repeat that read while
 * it gives Busy, and the batch form tries one lock over a whole span before going record by
 * record. Nothing is remembered here between calls: buffers, reasons and the opened file's
 * identity belong to the caller.
 */
#include "usernet/usernet_reader.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/tick_path.h"

namespace {

FILELOCK RangeOf(std::uint64_t offset, std::uint64_t length) {
    return FILELOCK{static_cast<LONG>(offset), static_cast<LONG>(length)};
}

// Ask this before RangeOf, which casts both values to LONG unchecked. Subtracting from kMax avoids
// a sum that could wrap, and the first test keeps that subtraction from going below zero: for 189
// bytes the highest offset accepted is 2147483458.
bool FitsALock(std::uint64_t offset, std::uint64_t length) {
    constexpr std::uint64_t kMax = 0x7fffffffULL;
    return offset <= kMax && length <= kMax - offset;
}

}  // namespace

TICK_PATH bool ReadHeaderImage(HFILE file, HeaderImage& image) {
    ULONG got = 0;
    return DosReadAt(file, 0, image.data(), kHeaderSize, &got) == NO_ERROR && got == kHeaderSize;
}

TICK_PATH HeaderLook CheckHeaderBytes(const unsigned char* bytes, std::size_t count) {
    HeaderLook look;
    look.bytes = count < kHeaderSize ? count : kHeaderSize;
    // A new HeaderLook already says Short, so only the byte count had to be set: 4 bytes give
    // Short with 4, while 500 give a count of 6 and go on to the version check.
    if (count < kHeaderSize) return look;
    HeaderImage image{};
    std::memcpy(image.data(), bytes, kHeaderSize);
    look.header = DecodeUsernetHeader(image);
    look.check = IsValidVersion(look.header.version) ? HeaderCheck::Good : HeaderCheck::BadVersion;
    return look;
}

std::string HeaderProblemText(const HeaderLook& look) {
    switch (look.check) {
        case HeaderCheck::Good:
            return {};
        case HeaderCheck::Short:
            return "not a usernet file: cannot read the usernet header (the file has " +
                   std::to_string(look.bytes) + " bytes, the header is 6)";
        case HeaderCheck::BadVersion:
            break;
    }
    return "not a usernet file: version " + std::to_string(look.header.version) + " is outside " +
           std::to_string(kMinVersion) + " to " + std::to_string(kMaxVersion);
}

std::string RecordsMissingText(unsigned missing, unsigned total) {
    return std::to_string(missing) + " of " + std::to_string(total) +
           " node records are missing (the file is shorter than its header says)";
}

TICK_PATH RecordRead ReadRecordAt(HFILE file, std::uint64_t offset, RecordImage& image) {
    ULONG got = 0;
    if (DosReadAt(file, offset, image.data(), kRecordSize, &got) != NO_ERROR ||
        got != kRecordSize) {
        return RecordRead::Short;
    }
    return RecordRead::Whole;
}

// Unlike ReadRecordAt, a short count is a valid answer here, so the caller must compare it with
// the length it asked for.
std::optional<std::size_t> ReadStretchAt(HFILE file, std::uint64_t offset, unsigned char* into,
                                         std::size_t length) {
    ULONG got = 0;
    if (DosReadAt(file, offset, into, static_cast<ULONG>(length), &got) != NO_ERROR) {
        return std::nullopt;
    }
    return got;
}

FullTransfer ReadStretchTellingWhy(HFILE file, std::uint64_t offset, unsigned char* into,
                                   std::size_t length) {
    return ReadFull(file, into, length, offset);
}

// A node's lock attempt meets the shared lock only for the read's
// microseconds. Checking for a node's lock after the reads instead left a
// window: a node could lock, write half, and finish and let go between the
// reads and the check (see docs/reliability.md).
RecordRead ReadRecordGuardedAt(HFILE file, std::uint64_t offset, RecordImage& image,
                               const RecordImage* first, BusyReason* why) {
    const auto busy = [why](BusyReason reason) {
        if (why != nullptr) *why = reason;
        return RecordRead::Busy;
    };
    RecordImage before{};
    // A caller's `first` must come from the same offset and lie in a buffer other than `image`;
    // otherwise the second read would overwrite it and the comparison below would always match.
    if (first == nullptr) {
        const RecordRead read = ReadRecordAt(file, offset, before);
        if (read != RecordRead::Whole) return read;
        first = &before;
    }
    // Short rather than Busy, because waiting cannot bring the offset into lock range and the
    // retry loop repeats only on Busy.
    if (!FitsALock(offset, kRecordSize)) return RecordRead::Short;
    const FILELOCK range = RangeOf(offset, kRecordSize);
    const APIRET lock = DosSetFileLocks(file, nullptr, &range, 0, LOCK_SHARED);
    if (lock == ERROR_LOCK_VIOLATION) return busy(BusyReason::Locked);
    // Any other failure is a file system that takes no locks (some network
    // shares): the check for a node's lock after the second read is what is
    // left.
    const bool locked = lock == NO_ERROR;
    const RecordRead read = ReadRecordAt(file, offset, image);
    // Released before any result is judged, so no return below leaves the record locked.
    if (locked) DosSetFileLocks(file, &range, nullptr, 0, LOCK_SHARED);
    if (read != RecordRead::Whole) return read;
    // By now `image` holds the second read's bytes even when the answer is Busy, so callers must
    // go by the result before using it.
    if (image != *first) return busy(BusyReason::Changing);
    return locked || !DosRangeWriteLocked(file, offset, kRecordSize) ? RecordRead::Whole
                                                                     : busy(BusyReason::Locked);
}

RecordRead ReadRecordGuardedWaiting(HFILE file, std::uint64_t offset, RecordImage& image,
                                    ULONG waitMs, BusyReason* why) {
    return ReadRecordGuardedUntil(file, offset, image, DosQueryWaitClock() + waitMs, why);
}

RecordRead ReadRecordGuardedUntil(HFILE file, std::uint64_t offset, RecordImage& image,
                                  std::int64_t deadline, BusyReason* why) {
    // Between two guarded reads of a record a node is writing.
    constexpr ULONG kBusyPauseMs = 20;
    const std::int64_t started = DosQueryWaitClock();
    BusyReason reason = BusyReason::Locked;
    WaitNoteScope shown(file, offset, started);
    RecordRead read = ReadRecordGuardedAt(file, offset, image, nullptr, &reason);
    // The clock is checked before the pause, so the last read can fall after the deadline: with 50
    // ms to wait and instant reads, they come at about 0, 20, 40 and 60 ms.
    while (read == RecordRead::Busy && DosQueryWaitClock() < deadline) {
        if (DosStopRequested()) break;  // the program is to end: Busy, at once
        DosSleep(kBusyPauseMs);
        shown.Pause(DosQueryWaitClock(), deadline, reason == BusyReason::Changing);
        read = ReadRecordGuardedAt(file, offset, image, nullptr, &reason);
    }
    // `why` is left untouched unless the final answer is Busy.
    if (why != nullptr && read == RecordRead::Busy) *why = reason;
    return read;
}

std::vector<RecordRead> GuardChangedRecords(HFILE file, std::uint64_t base,
                                            const unsigned char* first,
                                            const std::vector<unsigned>& changed,
                                            std::vector<unsigned char>& scratch) {
    // Busy is the starting verdict, so in the span path a record whose bytes differ from `first`
    // needs no assignment of its own.
    std::vector<RecordRead> verdict(changed.size(), RecordRead::Busy);
    if (changed.empty()) return verdict;
    const auto offsetOf = [&](unsigned index) { return base + std::uint64_t{index} * kRecordSize; };
    const auto firstOf = [&](unsigned index) {
        RecordImage image;
        std::memcpy(image.data(), first + std::size_t{index} * kRecordSize, kRecordSize);
        return image;
    };
    // Relies on `changed` being ascending. For indexes 2 and 5 the span starts at base + 378 and
    // is 756 bytes long, taking in the unchanged records 3 and 4 as well.
    const std::uint64_t start = offsetOf(changed.front());
    const std::uint64_t length = offsetOf(changed.back()) + kRecordSize - start;
    // A single record gains nothing from a span, and a span too long for one lock may still be
    // lockable record by record.
    if (changed.size() > 1 && FitsALock(start, length)) {
        const FILELOCK span = RangeOf(start, length);
        if (DosSetFileLocks(file, nullptr, &span, 0, LOCK_SHARED) == NO_ERROR) {
            scratch.resize(static_cast<std::size_t>(length));
            ULONG got = 0;
            const APIRET rc =
                DosReadAt(file, start, scratch.data(), static_cast<ULONG>(length), &got);
            DosSetFileLocks(file, &span, nullptr, 0, LOCK_SHARED);
            for (std::size_t i = 0; i < changed.size(); ++i) {
                const std::uint64_t at = offsetOf(changed[i]) - start;
                // Judged per record, so a file that ends inside the span spoils only the records
                // it cuts: in the example above, 600 bytes read leave record 2 comparable, but
                // record 5, at 567 to 756, is Short.
                if (rc != NO_ERROR || at + kRecordSize > got) {
                    verdict[i] = RecordRead::Short;
                } else if (std::memcmp(scratch.data() + at,
                                       first + std::size_t{changed[i]} * kRecordSize,
                                       kRecordSize) == 0) {
                    verdict[i] = RecordRead::Whole;
                }
            }
            return verdict;
        }
    }
    // A node holds part of the span (or the file takes no locks): each
    // record on its own, so that one held record keeps back only itself.
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const RecordImage before = firstOf(changed[i]);
        RecordImage image{};
        // The bytes read here are dropped. Whole means they matched the caller's stretch, so the
        // caller can take the record from `first`.
        verdict[i] = ReadRecordGuardedAt(file, offsetOf(changed[i]), image, &before);
    }
    return verdict;
}

bool RememberOpenedFile(HFILE file, const std::string& path, OpenedFile& opened) {
    FILEIDENTITY identity{};
    // Asked of the handle, not the path, so a file renamed over the path since the open is still
    // noticed later. On failure `opened` keeps its old contents.
    if (DosQueryFileIdentity(file, &identity) != NO_ERROR) return false;
    RememberOpenedFile(file, path, PathSpelling::Stored, identity, opened);
    return true;
}

void RememberOpenedFile(HFILE file, const std::string& path, PathSpelling spelling,
                        const FILEIDENTITY& identity, OpenedFile& opened) {
    opened.file = file;
    opened.path = path;
    opened.spelling = spelling;
    opened.identity = identity;
}

TICK_PATH PathLook LookAtPath(const OpenedFile& opened) {
    FILEIDENTITY named{};
    if (opened.spelling == PathSpelling::Host) {
        struct stat now {};
        // Any stat failure counts as Nothing, so a path that cannot be looked up is not mistaken
        // for a replaced file.
        if (::stat(opened.path.c_str(), &now) != 0) return PathLook::Nothing;
        // Device and inode go together, because an inode number is unique only within its own file
        // system.
        named = {static_cast<std::uint64_t>(now.st_dev), static_cast<std::uint64_t>(now.st_ino)};
    } else if (DosQueryPathIdentity(opened.path.c_str(), &named) != NO_ERROR) {
        return PathLook::Nothing;
    }
    return named == opened.identity ? PathLook::Same : PathLook::Another;
}
