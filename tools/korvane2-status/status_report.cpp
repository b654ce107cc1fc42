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
        if (ok_) ok_ = WriteFull(fd_, text_.data(), text_.size()).count == text_.size();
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
    const FullTransfer got = ReadFull(fd, headerImage.data(), headerImage.size(), 0);
    if (got.error != 0) {
        error = path + ": " + std::strerror(got.error);
        return kExitFailure;
    }
    if (got.count != headerImage.size()) {
        error = path + ": cannot read the usernet header (the file has " +
                std::to_string(got.count) + " bytes, the header is 6)";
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
        const FullTransfer n =
            ReadFull(fd, block.data(), count * kRecordSize, RecordOffset(header.nodeCount, k));
        if (n.error != 0) {
            error = path + ": " + std::strerror(n.error);
            rc = kExitFailure;
            readError = true;
            break;
        }
        const unsigned whole = static_cast<unsigned>(n.count / kRecordSize);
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
