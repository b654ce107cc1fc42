/*
 * Builds usernet file images in memory, puts one on g_app as its open file, and alters a status
 * byte on disk behind the program's back. Records go through EncodeNodeRecord and land after the
 * header and bit areas, so the node count decides where they start. g_app is shared by the open
 * and close functions, and failures to open or write throw.
 */
#include "usernet_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

#include "app/app_state.h"
#include "platform/dos/doscalls.h"

NodeRecord MakeRecord(unsigned char status, const std::string& name, const std::string& city,
                      const std::string& operation, const std::string& message) {
    NodeRecord record{};
    record.status = status;
    StoreFieldText(record.name, sizeof record.name, name);
    StoreFieldText(record.city, sizeof record.city, city);
    StoreFieldText(record.operation, sizeof record.operation, operation);
    StoreFieldText(record.message, sizeof record.message, message);
    // Written now by the clock the program reads, as a node would: a record
    // hours old with a caller is one the programs show as probably hung.
    DATETIME now{};
    // If the clock call fails, lastUpdate stays 0 from the initialiser. Otherwise 13:05:09 gives
    // 46800 + 300 + 9 = 47109.
    if (DosGetDateTime(&now) == NO_ERROR) {
        record.lastUpdate = now.hours * 3600 + now.minutes * 60 + now.seconds;
    }
    return record;
}

std::vector<unsigned char> UsernetImage(unsigned version, unsigned nodeCount,
                                        const std::vector<NodeRecord>& records,
                                        unsigned char bitFill) {
    const HeaderImage header =
        EncodeUsernetHeader({static_cast<USHORT>(version), static_cast<USHORT>(nodeCount), 0x0102});
    std::vector<unsigned char> bytes(header.begin(), header.end());
    // Grows the header to where the first record belongs; only the added bytes take bitFill.
    bytes.resize(RecordBase(nodeCount), bitFill);
    for (const NodeRecord& record : records) {
        const RecordImage image = EncodeNodeRecord(record);
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    return bytes;
}

void OpenUsernetForApp(const std::string& path) {
    // This drops any handle g_app still holds without closing it, so call CloseUsernetForApp
    // before opening again.
    g_app = AppState{};
    // Equal length is refused too, since strcpy also writes a terminating zero.
    if (path.size() >= sizeof g_app.usernetPathOpened) throw std::runtime_error("path too long");
    std::strcpy(g_app.usernetPathOpened, path.c_str());
    if (DosOpenUsernet(path.c_str(), &g_app.usernetFile) != NO_ERROR) {
        throw std::runtime_error("cannot open " + path);
    }
}

void CloseUsernetForApp() {
    if (g_app.usernetFile != NULLHFILE) DosClose(g_app.usernetFile);
    // Makes a second close do nothing.
    g_app.usernetFile = NULLHFILE;
}

void SetUsernetStatus(const std::string& path, unsigned nodeCount, unsigned k, unsigned char code) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    // nodeCount must be the one the image was built with, or the byte lands elsewhere.
    const auto offset = static_cast<off_t>(RecordOffset(nodeCount, k) + kStatusOffset);
    const bool written = ::pwrite(fd, &code, 1, offset) == 1;
    ::close(fd);
    // Thrown only after the close, so a failed write leaks no descriptor.
    if (!written) throw std::runtime_error("cannot write the status of node " + std::to_string(k));
}

// Falls back to 0 at midnight, after 86399 at 23:59:59.
LONG TimeOfDayNow() {
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const std::time_t now = precise.tv_sec;
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}
