#include "status_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/dos/full_io.h"
#include "platform/text/cp437.h"
#include "usernet/status_line.h"
#include "usernet/status_text.h"
#include "usernet/time_of_day.h"

namespace {

// Reads length bytes at offset; the count read, or -1 with errno set.
ssize_t ReadFully(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    const FullTransfer read = ReadFull(fd, buffer, length, offset);
    if (read.error != 0) {
        errno = read.error;
        return -1;
    }
    return static_cast<ssize_t>(read.count);
}

std::string Text(const char* field, std::size_t width) {
    return Cp437ToUtf8(FieldText(field, width));
}

}  // namespace

int ReadStatusReport(const std::string& path, std::optional<unsigned> only, StatusReport& report,
                     std::string& error) {
    // Without blocking: a FIFO or a device by that name would wait for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return kExitFailure;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        return kExitFailure;
    }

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
    report.nodeCount = header.nodeCount;
    if (only && (*only < 1 || *only > header.nodeCount)) {
        error = path + ": node " + std::to_string(*only) + " is out of range (the file has " +
                std::to_string(header.nodeCount) + " nodes)";
        return kExitBadFile;
    }

    const unsigned first = only ? *only : 1;
    const unsigned last = only ? *only : header.nodeCount;
    for (unsigned k = first; k <= last; ++k) {
        RecordImage image{};
        const ssize_t n =
            ReadFully(fd, image.data(), image.size(), RecordOffset(header.nodeCount, k));
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            return kExitFailure;
        }
        if (static_cast<std::size_t>(n) != image.size()) {
            report.missing = last - k + 1;  // the file ends here
            break;
        }
        report.nodes.push_back({k, DecodeNodeRecord(image)});
    }
    if (report.missing > 0) {
        error = path + ": " + std::to_string(report.missing) + " of " +
                std::to_string(last - first + 1) +
                " node records are missing (the file is shorter than its header says)";
        return kExitFailure;
    }
    return kExitOk;
}

std::string FormatLines(const StatusReport& report) {
    std::string out;
    for (const NodeEntry& entry : report.nodes) {
        out += Cp437ToUtf8(BuildStatusLine(entry.k, entry.record));
        out += '\n';
    }
    return out;
}

std::string FormatJson(const StatusReport& report) {
    // ordered_json keeps the fields in the order listed here.
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (const NodeEntry& entry : report.nodes) {
        const NodeRecord& r = entry.record;
        // The byte 0x00 has no glyph of its own (it shows as a blank); keep it
        // apart from the space code.
        const std::string status = r.status == 0
                                       ? std::string(1, '\0')
                                       : Cp437ToUtf8(std::string(1, static_cast<char>(r.status)));
        nodes.push_back({
            {"node", entry.k},
            {"status", status},
            {"status_text", StatusText(r.status)},
            {"name", Text(r.name, sizeof r.name)},
            {"city", Text(r.city, sizeof r.city)},
            {"operation", Text(r.operation, sizeof r.operation)},
            {"message", Text(r.message, sizeof r.message)},
            {"mail_waiting", r.mailWaiting != 0},
            {"last_update", r.lastUpdate},
            {"last_update_text", TimeOfDayText(r.lastUpdate)},
        });
    }
    return nodes.dump(2) + '\n';
}
