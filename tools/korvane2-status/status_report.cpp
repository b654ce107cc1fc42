#include "status_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "feed/node_text.h"
#include "platform/dos/full_io.h"
#include "platform/dos/regular_file.h"
#include "usernet/node_record.h"

namespace {

// Records per read, and how much output is held before it is written: both
// keep the memory small whatever the node count.
constexpr unsigned kRecordsPerBlock = 2048;
constexpr std::size_t kOutputFlush = 128 * 1024;

// Reads length bytes at offset; the count read, or -1 with errno set.
ssize_t ReadFully(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    const FullTransfer read = ReadFull(fd, buffer, length, offset);
    if (read.error != 0) {
        errno = read.error;
        return -1;
    }
    return static_cast<ssize_t>(read.count);
}

// Output that goes out whenever enough has gathered. A failed write (a closed
// pipe, a full disk) stops further writing; the caller sees it at the end.
class Output {
  public:
    explicit Output(int fd) : fd_(fd) { text_.reserve(kOutputFlush + 64 * 1024); }
    std::string& text() { return text_; }
    void MaybeFlush() {
        if (text_.size() >= kOutputFlush) Flush();
    }
    bool Flush() {
        std::size_t done = 0;
        while (ok_ && done < text_.size()) {
            const ssize_t n = ::write(fd_, text_.data() + done, text_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok_ = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        text_.clear();
        return ok_;
    }

  private:
    int fd_;
    std::string text_;
    bool ok_ = true;
};

}  // namespace

int PrintStatusReport(const std::string& path, std::optional<unsigned> only, ReportFormat format,
                      int outFd, std::string& error) {
    const RegularFile opened = OpenRegularFile(path.c_str(), O_RDONLY, AfterOpen::AsOpened);
    if (opened.fd < 0) {
        error = path + ": " +
                (opened.failure == RegularFileFailure::CannotOpen ? std::strerror(opened.error)
                                                                  : "not a regular file");
        return kExitFailure;
    }
    const int fd = opened.fd;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    HeaderImage headerImage{};
    const ssize_t got = ReadFully(fd, headerImage.data(), headerImage.size(), 0);
    if (got < 0) {
        error = path + ": " + std::strerror(errno);
        return kExitFailure;
    }
    if (static_cast<std::size_t>(got) != headerImage.size()) {
        error = path + ": cannot read the usernet header (the file has " + std::to_string(got) +
                " bytes, the header is 6)";
        return kExitBadFile;
    }
    const UsernetHeader header = DecodeUsernetHeader(headerImage);
    if (!IsValidVersion(header.version)) {
        error = path + ": version " + std::to_string(header.version) + " is outside " +
                std::to_string(kMinVersion) + " to " + std::to_string(kMaxVersion);
        return kExitBadFile;
    }
    if (only && (*only < 1 || *only > header.nodeCount)) {
        error = path + ": node " + std::to_string(*only) + " is out of range (the file has " +
                std::to_string(header.nodeCount) + " nodes)";
        return kExitBadFile;
    }

    const unsigned first = only ? *only : 1;
    const unsigned last = only ? *only : header.nodeCount;
    const bool json = format == ReportFormat::Json;
    Output out(outFd);
    std::vector<unsigned char> block(std::min<std::size_t>(kRecordsPerBlock, last - first + 1) *
                                     kRecordSize);
    unsigned printed = 0;
    int rc = kExitOk;
    bool readError = false;
    for (unsigned k = first; k <= last && rc == kExitOk;) {
        const unsigned count = std::min<unsigned>(kRecordsPerBlock, last - k + 1);
        const ssize_t n =
            ReadFully(fd, block.data(), count * kRecordSize, RecordOffset(header.nodeCount, k));
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            rc = kExitFailure;
            readError = true;
            break;
        }
        const unsigned whole = static_cast<unsigned>(static_cast<std::size_t>(n) / kRecordSize);
        for (unsigned i = 0; i < whole; ++i) {
            RecordImage image;
            std::memcpy(image.data(), block.data() + std::size_t{i} * kRecordSize, kRecordSize);
            const NodeRecord record = DecodeNodeRecord(image);
            if (json) {
                out.text() += printed == 0 ? "[\n" : ",\n";
                AppendNodeJson(out.text(), k + i, record, JsonLayout::InArray);
            } else {
                AppendStatusLine(out.text(), k + i, record);
                out.text() += '\n';
            }
            ++printed;
            out.MaybeFlush();
        }
        if (whole < count) {
            const unsigned missing = last - (k + whole) + 1;  // the file ends here
            error = path + ": " + std::to_string(missing) + " of " +
                    std::to_string(last - first + 1) +
                    " node records are missing (the file is shorter than its header says)";
            rc = kExitFailure;
        }
        k += count;
    }
    // Nothing at all when nothing could be read; otherwise what was there.
    if (json && !(readError && printed == 0)) out.text() += printed == 0 ? "[]\n" : "\n]\n";
    out.Flush();
    return rc;
}
