/*
 * Gives the simulator access to single node records in a usernet file through one descriptor.
 * OpenSimFile has to come first, because the header it reads supplies the node count that
 * CheckNode and the record offsets depend on. Locking is separate from input and output:
 * ReadRecord and WriteRecord take no lock themselves, so a caller that needs one brackets them
 * with LockRecord and UnlockRecord.
 */
#include "sim_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

#include "platform/dos/doscalls.h"
#include "platform/dos/regular_file.h"
#include "usernet/usernet_reader.h"

namespace {

struct flock RecordRange(const SimFile& file, unsigned k, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(RecordOffset(file.header.nodeCount, k));
    range.l_len = static_cast<off_t>(kRecordSize);
    return range;
}

}  // namespace

void Complain(const std::string& message) {
    std::cerr << "usernet-sim: " << message << '\n';
}

int OpenSimFile(const std::string& path, bool forWriting, SimFile& file) {
    file.path = path;
    // Writing still asks for O_RDWR, since the header is read through the same descriptor. A POSIX
    // write lock needs a descriptor open for writing, so LockRecord fails after a read-only open.
    const RegularFile opened =
        OpenRegularFile(path.c_str(), forWriting ? O_RDWR : O_RDONLY, AfterOpen::Blocking);
    file.fd = opened.fd;
    if (opened.fd < 0) {
        Complain(path + ": " +
                 (opened.failure == RegularFileFailure::CannotOpen ? std::strerror(opened.error)
                                                                   : "not a regular file"));
        return kExitFailure;
    }
    HeaderImage image{};
    const ssize_t got = ::pread(file.fd, image.data(), image.size(), 0);
    if (got < 0) {
        Complain(path + ": " + std::strerror(errno));
        CloseSimFile(file);
        return kExitFailure;
    }
    // Any version will do here: the simulator also writes test files that
    // the monitor must refuse.
    const HeaderLook look = CheckHeaderBytes(image.data(), static_cast<std::size_t>(got));
    if (look.check == HeaderCheck::Short) {
        Complain(path + ": " + HeaderProblemText(look));
        CloseSimFile(file);
        return kExitBadValue;
    }
    file.header = look.header;
    return kExitOk;
}

// Closing also drops the POSIX locks this process holds on the file. With fd set to -1, a second
// call does nothing.
void CloseSimFile(SimFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
}

bool CheckNode(const SimFile& file, unsigned k) {
    if (k >= 1 && k <= file.header.nodeCount) return true;
    Complain(file.path + ": node " + std::to_string(k) + " is out of range (the file has " +
             std::to_string(file.header.nodeCount) + " nodes)");
    return false;
}

// With wait set, F_SETLKW sleeps until the range is free, though a caught signal can end it early
// with false. Without it, a conflicting lock in another process gives false at once. These locks
// belong to the process, so they do not keep its own threads apart.
bool LockRecord(const SimFile& file, unsigned k, bool wait) {
    struct flock range = RecordRange(file, k, F_WRLCK);
    return ::fcntl(file.fd, wait ? F_SETLKW : F_SETLK, &range) == 0;
}

void UnlockRecord(const SimFile& file, unsigned k) {
    struct flock range = RecordRange(file, k, F_UNLCK);
    ::fcntl(file.fd, F_SETLK, &range);
}

// The caller's record changes only after a full-sized read; a file that ends inside the record
// gives false.
bool ReadRecord(const SimFile& file, unsigned k, NodeRecord& record) {
    RecordImage image{};
    const auto offset = static_cast<off_t>(RecordOffset(file.header.nodeCount, k));
    if (::pread(file.fd, image.data(), image.size(), offset) != static_cast<ssize_t>(kRecordSize)) {
        return false;
    }
    record = DecodeNodeRecord(image);
    return true;
}

RecordRead ReadRecordWhole(const SimFile& file, unsigned k, NodeRecord& record) {
    // A node that holds its record longer than this is stuck, not writing.
    constexpr ULONG kWaitMs = 1000;
    RecordImage image{};
    const RecordRead read =
        ReadRecordGuardedWaiting(file.fd, RecordOffset(file.header.nodeCount, k), image, kWaitMs);
    if (read == RecordRead::Whole) record = DecodeNodeRecord(image);
    return read;
}

bool WriteRecord(const SimFile& file, unsigned k, const NodeRecord& record) {
    const RecordImage image = EncodeNodeRecord(record);
    const auto offset = static_cast<off_t>(RecordOffset(file.header.nodeCount, k));
    return ::pwrite(file.fd, image.data(), image.size(), offset) ==
           static_cast<ssize_t>(kRecordSize);
}

LONG TimeOfDayNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A leap second counts as 59, so 23:59:60 gives 82800 + 3540 + 59 = 86399 and the result stays
    // below 86400.
    return local.tm_hour * 3600 + local.tm_min * 60 + (local.tm_sec > 59 ? 59 : local.tm_sec);
}
