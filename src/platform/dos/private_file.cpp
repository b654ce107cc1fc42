#include "platform/dos/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/full_io.h"
#include "platform/dos/regular_file.h"

namespace {

constexpr std::size_t kMaxPrivateFile = 4096;

}  // namespace

PrivateFileLine ReadPrivateFirstLine(const std::string& path) {
    PrivateFileLine result;
    const RegularFile file = OpenRegularFile(path.c_str(), O_RDONLY, AfterOpen::AsOpened);
    if (file.fd < 0) {
        result.problem = file.failure == RegularFileFailure::NotRegular
                             ? PrivateFileProblem::NotRegular
                             : PrivateFileProblem::CannotOpen;
        result.error = file.error;
        return result;
    }
    const int fd = file.fd;
    if ((file.info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        result.problem = PrivateFileProblem::OthersCanRead;
    } else {
        std::string text(kMaxPrivateFile, '\0');
        const FullTransfer read = ReadFull(fd, text.data(), text.size(), 0);
        if (read.error != 0) {
            result.problem = PrivateFileProblem::CannotRead;
            result.error = read.error;
        } else {
            text.resize(read.count);
            const std::size_t end = text.find('\n');
            if (end != std::string::npos) {
                text.resize(end);
            } else {
                result.cut = read.count == kMaxPrivateFile;
            }
            if (!text.empty() && text.back() == '\r') text.pop_back();
            result.line = std::move(text);
        }
    }
    ::close(fd);
    return result;
}
