#include "usernet/node_record.h"

#include <algorithm>
#include <cstring>

namespace {

USHORT GetWord(const unsigned char* p) {
    return static_cast<USHORT>(p[0] | (p[1] << 8));
}

void PutWord(unsigned char* p, USHORT value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>(value >> 8);
}

LONG GetLong(const unsigned char* p) {
    const ULONG value = static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
                        (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24);
    return static_cast<LONG>(value);
}

void PutLong(unsigned char* p, LONG value) {
    const auto bits = static_cast<ULONG>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

}  // namespace

std::uint64_t RecordBase(unsigned nodeCount) {
    return kHeaderSize + 2 * ((static_cast<std::uint64_t>(nodeCount) + 7) / 8);
}

std::uint64_t RecordOffset(unsigned nodeCount, unsigned k) {
    return RecordBase(nodeCount) + (static_cast<std::uint64_t>(k) - 1) * kRecordSize;
}

bool IsValidVersion(unsigned version) {
    return version >= kMinVersion && version <= kMaxVersion;
}

std::string FieldText(const char* field, std::size_t width) {
    const char* end = static_cast<const char*>(std::memchr(field, '\0', width));
    return std::string(field, end != nullptr ? static_cast<std::size_t>(end - field) : width);
}

void StoreFieldText(char* field, std::size_t width, const std::string& text) {
    if (width == 0) return;
    const std::size_t length = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

UsernetHeader DecodeUsernetHeader(const HeaderImage& image) {
    return {GetWord(&image[0]), GetWord(&image[2]), GetWord(&image[4])};
}

HeaderImage EncodeUsernetHeader(const UsernetHeader& header) {
    HeaderImage image{};
    PutWord(&image[0], header.version);
    PutWord(&image[2], header.nodeCount);
    PutWord(&image[4], header.third);
    return image;
}

NodeRecord DecodeNodeRecord(const RecordImage& image) {
    NodeRecord record{};
    record.status = image[kStatusOffset];
    record.mailWaiting = image[kMailWaitingOffset];
    std::memcpy(record.spare, &image[kSpareOffset], sizeof record.spare);
    std::memcpy(record.name, &image[kNameOffset], sizeof record.name);
    std::memcpy(record.city, &image[kCityOffset], sizeof record.city);
    std::memcpy(record.operation, &image[kOperationOffset], sizeof record.operation);
    std::memcpy(record.message, &image[kMessageOffset], sizeof record.message);
    record.lastUpdate = GetLong(&image[kLastUpdateOffset]);
    return record;
}

RecordImage EncodeNodeRecord(const NodeRecord& record) {
    RecordImage image{};
    image[kStatusOffset] = record.status;
    image[kMailWaitingOffset] = record.mailWaiting;
    std::memcpy(&image[kSpareOffset], record.spare, sizeof record.spare);
    std::memcpy(&image[kNameOffset], record.name, sizeof record.name);
    std::memcpy(&image[kCityOffset], record.city, sizeof record.city);
    std::memcpy(&image[kOperationOffset], record.operation, sizeof record.operation);
    std::memcpy(&image[kMessageOffset], record.message, sizeof record.message);
    PutLong(&image[kLastUpdateOffset], record.lastUpdate);
    return image;
}
