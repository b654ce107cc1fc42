#include "status_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos/doscalls.h"
#include "platform/dos/regular_file.h"
#include "usernet/display_class.h"
#include "usernet/node_record.h"
#include "usernet/node_text.h"
#include "usernet/usernet_reader.h"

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
        if (ok_) {
            const FullTransfer sent = WriteFull(fd_, text_.data(), text_.size());
            ok_ = sent.count == text_.size();
            if (!ok_) error_ = sent.error;
        }
        text_.clear();
        return ok_;
    }
    // errno of the write that failed; 0 while every write went out.
    int error() const { return error_; }

  private:
    int fd_;
    std::string text_;
    bool ok_ = true;
    int error_ = 0;
};

// Records a node held under its write lock when the report reached them. All
// of them together wait at most kHeldWaitMs: the report is a one-shot, and a
// node that holds its record longer is stuck, not writing.
constexpr std::int64_t kHeldWaitMs = 1000;

struct HeldRecords {
    std::vector<unsigned> nodes;  // left out of the report
    std::int64_t deadline = -1;   // on the wait clock, from the first held record

    // The reader's guarded read, tried again until the record is whole or
    // the shared wait is over; the whole record in image then.
    bool WaitForWhole(int fd, std::uint64_t offset, RecordImage& image) {
        if (deadline < 0) deadline = DosQueryWaitClock() + kHeldWaitMs;
        return ReadRecordGuardedUntil(fd, offset, image, deadline) == RecordRead::Whole;
    }

    std::string Text() const {
        std::string text = nodes.size() == 1 ? "node " : "nodes ";
        for (std::size_t i = 0; i < nodes.size() && i < 10; ++i) {
            text += (i == 0 ? "" : ", ") + std::to_string(nodes[i]);
        }
        if (nodes.size() > 10) text += " and " + std::to_string(nodes.size() - 10) + " more";
        return text + (nodes.size() == 1 ? " was" : " were") +
               " held half-written under a node's write lock for a second and " +
               (nodes.size() == 1 ? "is" : "are") + " left out";
    }
};

}  // namespace

int PrintStatusReport(const std::string& path, std::optional<unsigned> only, ReportFormat format,
                      int outFd, std::string& error, bool onlyHung, unsigned hungAfterMinutes) {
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
    const FullTransfer got = ReadStretchTellingWhy(fd, 0, headerImage.data(), headerImage.size());
    if (got.error != 0) {
        error = path + ": " + std::strerror(got.error);
        return kExitFailure;
    }
    const HeaderLook look = CheckHeaderBytes(headerImage.data(), got.count);
    if (look.check != HeaderCheck::Good) {
        error = path + ": " + HeaderProblemText(look);
        return kExitBadFile;
    }
    const UsernetHeader& header = look.header;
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
    std::vector<unsigned char> scratch;
    std::vector<unsigned> changed;
    HeldRecords held;
    DATETIME now{};
    const LONG secondsOfDay =
        DosGetDateTime(&now) == NO_ERROR ? now.hours * 3600 + now.minutes * 60 + now.seconds : 0;
    unsigned printed = 0;
    int rc = kExitOk;
    bool readError = false;
    for (unsigned k = first; k <= last && rc == kExitOk;) {
        const unsigned count = std::min<unsigned>(kRecordsPerBlock, last - k + 1);
        const std::uint64_t base = RecordOffset(header.nodeCount, k);
        const FullTransfer n =
            ReadStretchTellingWhy(fd, base, block.data(), std::size_t{count} * kRecordSize);
        if (n.error != 0) {
            error = path + ": " + std::strerror(n.error);
            rc = kExitFailure;
            readError = true;
            break;
        }
        const unsigned whole = static_cast<unsigned>(n.count / kRecordSize);
        // Nothing was taken before: every record is a changed one.
        changed.resize(whole);
        for (unsigned i = 0; i < whole; ++i) changed[i] = i;
        const std::vector<RecordRead> verdict =
            GuardChangedRecords(fd, base, block.data(), changed, scratch);
        for (unsigned i = 0; i < whole; ++i) {
            RecordImage image;
            std::memcpy(image.data(), block.data() + std::size_t{i} * kRecordSize, kRecordSize);
            if (verdict[i] != RecordRead::Whole &&
                !held.WaitForWhole(fd, base + std::uint64_t{i} * kRecordSize, image)) {
                held.nodes.push_back(k + i);
                continue;
            }
            const NodeRecord record = DecodeNodeRecord(image);
            if (onlyHung &&
                NodeDisplayClass(record.status, TimeOfDayAge(record.lastUpdate, secondsOfDay),
                                 hungAfterMinutes) != DisplayClass::ProbablyHung) {
                continue;
            }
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
            error = path + ": " + RecordsMissingText(missing, last - first + 1);
            rc = kExitFailure;
        }
        k += count;
    }
    if (!held.nodes.empty() && rc == kExitOk) {
        error = path + ": " + held.Text();
        rc = kExitHeld;
    }
    // Nothing at all when nothing could be read; otherwise what was there.
    if (json && !(readError && printed == 0)) out.text() += printed == 0 ? "[]\n" : "\n]\n";
    // A report that did not go out is a failure, whatever was read: a script
    // must not take a full disk's empty file for a quiet BBS. A reader that
    // closed the pipe early chose to stop reading, so that one is not said.
    if (!out.Flush()) {
        if (out.error() != EPIPE)
            error = std::string("cannot write the report: ") + std::strerror(out.error());
        return kExitFailure;
    }
    if (onlyHung && rc == kExitOk && printed > 0) return kExitStale;
    return rc;
}
