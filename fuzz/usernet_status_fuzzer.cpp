// Any bytes as a usernet file, through the poller to the node list and on to
// what the display draws: the header is accepted or refused with its own text,
// every line names its node and stays within 217 characters, nodes past the end
// of a short file keep their placeholder, nothing is written to the file, and
// no byte of the file reaches the screen as a control character, neither in a
// list line nor in the texts the Node Edit dialog shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "fuzz_check.h"
#include "monitor/poller.h"
#include "platform/text/cp437.h"
#include "shown_text.h"
#include "support/file_bytes.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"
#include "usernet/node_record.h"
#include "usernet/time_of_day.h"

namespace {

constexpr std::size_t kLongestLine = 217;
constexpr std::size_t kLongestTimeText = 18;  // "0-596523:0-59:0-59"

const std::string& UsernetPath() {
    static const TempDir dir;
    static const std::string path = dir.File("usernet.dat");
    return path;
}

std::string Placeholder(unsigned k) {
    return "Node " + std::to_string(k) + ": Initializing ListBox, please standby....";
}

// Records wholly inside the file.
unsigned RecordsPresent(std::size_t size, unsigned nodeCount) {
    const std::uint64_t base = RecordBase(nodeCount);
    if (size < base) return 0;
    return static_cast<unsigned>(std::min<std::uint64_t>((size - base) / kRecordSize, nodeCount));
}

void CheckHeaderRefusal(const std::vector<unsigned char>& bytes) {
    const auto& shown = testshell::Shown();
    FUZZ_CHECK(shown.size() == 1, "one text before the stop");
    if (bytes.size() < kHeaderSize) {
        FUZZ_CHECK(shown[0] == "Read error\rERROR Line 625", "short header");
        return;
    }
    HeaderImage image{};
    std::copy_n(bytes.begin(), kHeaderSize, image.begin());
    FUZZ_CHECK(!IsValidVersion(DecodeUsernetHeader(image).version), "valid version refused");
    FUZZ_CHECK(shown[0] == "Invalid version, or corupted\rusernet file", "version text");
}

// What the Node Edit dialog shows of a record: its four texts and its time.
void CheckEditTexts(const std::vector<unsigned char>& bytes, unsigned nodeCount, unsigned k) {
    RecordImage image{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(RecordOffset(nodeCount, k)),
                kRecordSize, image.begin());
    const NodeRecord record = DecodeNodeRecord(image);
    CheckGlyphsPrintable(FieldText(record.name, sizeof record.name), "edit name");
    CheckGlyphsPrintable(FieldText(record.city, sizeof record.city), "edit city");
    CheckGlyphsPrintable(FieldText(record.operation, sizeof record.operation), "edit operation");
    CheckGlyphsPrintable(FieldText(record.message, sizeof record.message), "edit message");
    const std::string time = TimeOfDayText(record.lastUpdate);
    FUZZ_CHECK(time.size() <= kLongestTimeText, "time text length");
    for (char c : time) FUZZ_CHECK(c == ':' || c == '-' || (c >= '0' && c <= '9'), "time text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    const std::string& path = UsernetPath();
    WriteBytes(path, bytes);
    testshell::Reset();
    OpenUsernetForApp(path);

    try {
        ReadUsernetHeader();
    } catch (const testshell::FatalStopCalled&) {
        CloseUsernetForApp();
        CheckHeaderRefusal(bytes);
        return 0;
    }
    FUZZ_CHECK(testshell::Shown().empty(), "accepted header showed a text");

    const unsigned n = g_app.nodeCount;
    const unsigned present = RecordsPresent(size, n);
    FillNodeList();
    // Past the last whole record every read fails alike, so a few polls there
    // stand for all of them; a file that holds every node also wraps to node 1.
    const unsigned polls = present == n ? n + 1 : present + 2;
    for (unsigned i = 0; i < polls; ++i) {
        FUZZ_CHECK(PollNextNode() == 0, "poll of a readable file");
    }
    CloseUsernetForApp();
    FUZZ_CHECK(testshell::Shown().empty(), "a poll showed a text");
    FUZZ_CHECK(ReadBytes(path) == bytes, "polling changed the file");

    const auto& lines = testshell::Lines();
    FUZZ_CHECK(lines.size() == n, "one line per node");
    for (int index : testshell::Replaced()) {
        FUZZ_CHECK(index >= 0 && static_cast<unsigned>(index) < present, "missing node's line");
    }
    if (present < n) FUZZ_CHECK(lines[present] == Placeholder(present + 1), "placeholder kept");
    for (unsigned k = 1; k <= present; ++k) {
        const std::string& line = lines[k - 1];
        const std::string prefix = "Node " + std::to_string(k) + ": ";
        FUZZ_CHECK(line.compare(0, prefix.size(), prefix) == 0, "line names its node");
        FUZZ_CHECK(line.size() <= kLongestLine, "line length");
        CheckGlyphsPrintable(line, "list line");
        CheckUtf8Printable(Cp437ToUtf8(line), "status tool line");
        CheckEditTexts(bytes, n, k);
    }
    return 0;
}
