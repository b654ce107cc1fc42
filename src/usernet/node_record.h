// The usernet file as the monitor reads and writes it: a 6-byte header, two
// bit areas of ceil(N / 8) bytes each that the monitor only skips, then one
// 189-byte record per node. Little-endian, no padding.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/basetypes.h"
#include "usernet/status_table.h"

inline constexpr std::size_t kHeaderSize = 6;
inline constexpr std::size_t kRecordSize = 189;

inline constexpr unsigned kMinVersion = 150;
inline constexpr unsigned kMaxVersion = 155;

struct UsernetHeader {
    USHORT version;
    USHORT nodeCount;
    USHORT third;  // read with the header, not interpreted
};

// A record in memory. Text fields are NUL-terminated within their width when
// the monitor writes them; a node may leave a field full with no NUL.
struct NodeRecord {
    UCHAR status;
    UCHAR mailWaiting;
    UCHAR spare[2];  // carried through unchanged on rewrite
    char name[26];
    char city[25];
    char operation[49];
    char message[81];
    LONG lastUpdate;  // seconds since local midnight
};

// Offsets within the 189-byte image.
inline constexpr std::size_t kStatusOffset = 0;
inline constexpr std::size_t kMailWaitingOffset = 1;
inline constexpr std::size_t kSpareOffset = 2;
inline constexpr std::size_t kNameOffset = 4;
inline constexpr std::size_t kCityOffset = 30;
inline constexpr std::size_t kOperationOffset = 55;
inline constexpr std::size_t kMessageOffset = 104;
inline constexpr std::size_t kLastUpdateOffset = 185;

// The longest texts the monitor stores, each followed by its NUL.
inline constexpr std::size_t kNameMax = 25;
inline constexpr std::size_t kCityMax = 24;
inline constexpr std::size_t kOperationMax = 48;
inline constexpr std::size_t kMessageMax = 79;

using HeaderImage = std::array<unsigned char, kHeaderSize>;
using RecordImage = std::array<unsigned char, kRecordSize>;

enum class NodeStatus : unsigned char {
    NoCaller = ' ',
    Offline = '0',
    AvailableChat = 'A',
    RemoteDropToDos = 'B',
    SysOpChat = 'C',
    InDoor = 'D',
    EnteringMessage = 'E',
    ViewingFile = 'F',
    GroupChat = 'G',
    HandlingMail = 'H',
    PendingLogOff = 'L',
    ReceivedBroadcast = 'M',
    RunningEvent = 'N',
    UserLogin = 'O',
    PagingSysOp = 'P',
    DosRecyclePending = 'R',
    AnsweringScript = 'S',
    FileTransfer = 'T',
    NoChat = 'U',
    WaitDropToDos = 'W',
    DropToDosNow = 'X',
};

// The named codes in code order, as the enumeration lists them.
inline constexpr std::array<NodeStatus, kNamedStatusCount> kNamedStatuses = [] {
    std::array<NodeStatus, kNamedStatusCount> codes{};
    for (std::size_t i = 0; i < kNamedStatusCount; ++i) {
        codes[i] = static_cast<NodeStatus>(kStatusTable[i].code);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}();

// Where the records start: 6 + 2 * ceil(N / 8).
std::uint64_t RecordBase(unsigned nodeCount);
// Where node k's record starts, 1 <= k <= N.
std::uint64_t RecordOffset(unsigned nodeCount, unsigned k);
bool IsValidVersion(unsigned version);

// A fixed-width text field up to its first NUL, never past width: in the
// record itself, and as a copy.
std::string_view FieldView(const char* field, std::size_t width);
std::string FieldText(const char* field, std::size_t width);
// Stores text at the start of a field with its NUL, cut to width - 1 bytes;
// the bytes after the NUL keep their values.
void StoreFieldText(char* field, std::size_t width, const std::string& text);

UsernetHeader DecodeUsernetHeader(const HeaderImage& image);
HeaderImage EncodeUsernetHeader(const UsernetHeader& header);
NodeRecord DecodeNodeRecord(const RecordImage& image);
RecordImage EncodeNodeRecord(const NodeRecord& record);
