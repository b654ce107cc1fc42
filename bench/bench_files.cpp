/*
 * Builds each file whole in memory and writes it in one go, replacing what was there. The texts
 * come from short tables that Pick runs through by node number, with no clock or random source, so
 * runs can be compared. The record encoders lay out the bytes, while the code here fills in the
 * fields and puts the images in order.
 */
#include "bench_files.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/settings_record.h"
#include "usernet/node_record.h"

namespace {

constexpr const char* kNames[] = {"JOHN SMITH", "MARY JONES", "ALI HASSAN", "SYSOP",
                                  "ROBERTA VAN DER MEER"};
constexpr const char* kCities[] = {"DENVER CO", "AUSTIN TX", "TORONTO ON", "LOCAL",
                                   "SAN FRANCISCO CA"};
constexpr const char* kOperations[] = {"", "Reading messages in conference 3",
                                       "Downloading ARCHIVE.ZIP", "Playing Trade Wars 2002"};
constexpr const char* kMessages[] = {"", "Back in five minutes",
                                     "Net mail run at 03:00, expect delays on nodes 1 to 4"};

// N is deduced from the table, so a table can grow without a change here. Node 5 gets entry 0 of
// the five names but entry 1 of the four operations.
template <std::size_t N>
const char* Pick(const char* const (&texts)[N], unsigned k) {
    return texts[k % N];
}

void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteUsernetFile(const std::string& path, unsigned nodeCount) {
    // Zeros up to the first record. The header overwrites the start of them, and the records are
    // appended behind, node 1 first.
    std::vector<unsigned char> bytes(RecordBase(nodeCount), 0);
    const HeaderImage header =
        EncodeUsernetHeader(UsernetHeader{152, static_cast<USHORT>(nodeCount), 0});
    std::copy(header.begin(), header.end(), bytes.begin());
    for (unsigned k = 1; k <= nodeCount; ++k) {
        NodeRecord record{};
        record.status = static_cast<UCHAR>(kNamedStatuses[k % kNamedStatuses.size()]);
        StoreFieldText(record.name, sizeof record.name, Pick(kNames, k));
        StoreFieldText(record.city, sizeof record.city, Pick(kCities, k));
        StoreFieldText(record.operation, sizeof record.operation, Pick(kOperations, k));
        StoreFieldText(record.message, sizeof record.message, Pick(kMessages, k));
        record.lastUpdate = static_cast<LONG>(k % 86400);
        const RecordImage image = EncodeNodeRecord(record);
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    WriteAll(path, bytes);
}

void WriteSettingsFile(const std::string& path, const std::string& usernetPath, LONG intervalMs,
                       int cols, int rows) {
    SettingsRecord record{};
    // copy adds no terminator. The zeroed record supplies it, and the byte held back keeps it
    // there when a longer path is cut.
    usernetPath.copy(record.usernetPath, sizeof record.usernetPath - 1);
    record.interval = intervalMs;
    record.priority = 0;
    // A cell is 8 x 16 pixels from 101 columns up, 6 x 16 below.
    const LONG cellWidth = cols >= 101 ? 8 : 6;
    // Height comes before width: 132 x 40 gives 640 and 1056, 80 x 25 gives 400 and 480.
    record.placement = SWP{0, rows * 16, cols * cellWidth, 0, 0, 0, 0, 0, 0};
    const SettingsImage image = EncodeSettings(record);
    WriteAll(path, std::vector<unsigned char>(image.begin(), image.end()));
}
