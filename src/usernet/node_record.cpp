/*
 * Converts the usernet header and node records between file bytes and structs, and computes where
 * each record lies. Fields are copied one by one at their named offsets, so struct padding and
 * host byte order never reach the file. The fields cover the image without gaps, so decoding and
 * encoding again gives the same bytes.
 */
#include "usernet/node_record.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/tick_path.h"

std::uint64_t RecordBase(unsigned nodeCount) {
    // Adding 7 rounds up to whole bytes: 10 nodes need 2 bytes per area, so records start at 6 + 2
    // * 2 = 10.
    return kHeaderSize + 2 * ((static_cast<std::uint64_t>(nodeCount) + 7) / 8);
}

TICK_PATH std::uint64_t RecordOffset(unsigned nodeCount, unsigned k) {
    // k must be at least 1, since 0 would wrap the subtraction. With 10 nodes, record 3 starts at
    // 10 + 2 * 189 = 388.
    return RecordBase(nodeCount) + (static_cast<std::uint64_t>(k) - 1) * kRecordSize;
}

TICK_PATH bool IsValidVersion(unsigned version) {
    return version >= kMinVersion && version <= kMaxVersion;
}

std::string_view FieldView(const char* field, std::size_t width) {
    // The search is bounded by width because a full field may have no NUL. The view points into
    // the field and must not outlive it.
    const char* end = static_cast<const char*>(std::memchr(field, '\0', width));
    return {field, end != nullptr ? static_cast<std::size_t>(end - field) : width};
}

std::string FieldText(const char* field, std::size_t width) {
    return std::string(FieldView(field, width));
}

void StoreFieldText(char* field, std::size_t width, const std::string& text) {
    // Without this, width - 1 would wrap and the copy would overrun the field.
    if (width == 0) return;
    const std::size_t length = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

TICK_PATH UsernetHeader DecodeUsernetHeader(const HeaderImage& image) {
    return {ReadUShortLe(&image[0]), ReadUShortLe(&image[2]), ReadUShortLe(&image[4])};
}

HeaderImage EncodeUsernetHeader(const UsernetHeader& header) {
    HeaderImage image{};
    WriteUShortLe(&image[0], header.version);
    WriteUShortLe(&image[2], header.nodeCount);
    WriteUShortLe(&image[4], header.third);
    return image;
}

NodeRecord DecodeNodeRecord(const RecordImage& image) {
    NodeRecord record{};
    record.status = image[kStatusOffset];
    record.mailWaiting = image[kMailWaitingOffset];
    // Arrays are copied at full width, including bytes after a NUL, so a rewrite preserves what a
    // node left there.
    std::memcpy(record.spare, &image[kSpareOffset], sizeof record.spare);
    std::memcpy(record.name, &image[kNameOffset], sizeof record.name);
    std::memcpy(record.city, &image[kCityOffset], sizeof record.city);
    std::memcpy(record.operation, &image[kOperationOffset], sizeof record.operation);
    std::memcpy(record.message, &image[kMessageOffset], sizeof record.message);
    record.lastUpdate = ReadLongLe(&image[kLastUpdateOffset]);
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
    WriteLongLe(&image[kLastUpdateOffset], record.lastUpdate);
    return image;
}
