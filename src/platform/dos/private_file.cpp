/*
 * Reads small text files up to a limit, with or without the demand that only the owner can read
 * them. Both public readers share ReadFileText, which opens, checks, reads and closes; the
 * first-line reader takes its text from the private one and trims it.
 */
#include "platform/dos/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/full_io.h"
#include "platform/dos/regular_file.h"

namespace {

constexpr std::size_t kMaxPrivateLine = 4096;

PrivateFileText ReadFileText(const std::string& path, std::size_t limit, bool ownerOnly) {
    PrivateFileText result;
    const RegularFile file = OpenRegularFile(path.c_str(), O_RDONLY, AfterOpen::AsOpened);
    if (file.fd < 0) {
        result.problem = file.failure == RegularFileFailure::NotRegular
                             ? PrivateFileProblem::NotRegular
                             : PrivateFileProblem::CannotOpen;
        result.error = file.error;
        return result;
    }
    const int fd = file.fd;
    // Either read bit is enough to refuse: mode 0640 fails, 0600 passes. Nothing has been read by
    // then.
    if (ownerOnly && (file.info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        result.problem = PrivateFileProblem::OthersCanRead;
    } else {
        // One byte more than taken tells a file that goes on.
        std::string text(limit + 1, '\0');
        const FullTransfer read = ReadFull(fd, text.data(), text.size(), 0);
        // Unlike DosReadAt, an error here discards whatever was read before it, so a caller never
        // takes part of a file for the whole.
        if (read.error != 0) {
            result.problem = PrivateFileProblem::CannotRead;
            result.error = read.error;
        } else {
            // With limit 4096 the buffer holds 4097 bytes: a count of 4097 means cut, with 4096
            // kept, while a file of exactly 4096 is whole.
            result.cut = read.count > limit;
            text.resize(result.cut ? limit : read.count);
            result.text = std::move(text);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

PrivateFileText ReadPrivateFile(const std::string& path, std::size_t limit) {
    return ReadFileText(path, limit, true);
}

PrivateFileText ReadRegularFileText(const std::string& path, std::size_t limit) {
    return ReadFileText(path, limit, false);
}

PrivateFileLine ReadPrivateFirstLine(const std::string& path) {
    PrivateFileText file = ReadPrivateFile(path, kMaxPrivateLine);
    PrivateFileLine result;
    result.problem = file.problem;
    result.error = file.error;
    if (file.problem != PrivateFileProblem::None) return result;
    std::string text = std::move(file.text);
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) {
        text.resize(end);
    } else {
        // Only a line with no newline in the bytes read can be cut; a longer file after a complete
        // first line does not matter.
        result.cut = file.cut;
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    result.line = std::move(text);
    return result;
}
