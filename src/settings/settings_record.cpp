/*
 * Converts the settings record to and from its fixed byte image, field by field at named offsets.
 * Numbers are assembled with shifts, so the file's layout depends on neither the host's byte order
 * nor struct padding. The encoder and decoder mirror each other: a change to an offset or field
 * order must be made in both.
 */
#include "settings/settings_record.h"

#include <cstring>

namespace {

ULONG GetWord32(const unsigned char* p) {
    return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
           (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24);
}

void PutWord32(unsigned char* p, ULONG value) {
    // Lowest byte first: 1000 (0x3E8) is stored as E8 03 00 00.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

LONG GetLong(const unsigned char* p) {
    return static_cast<LONG>(GetWord32(p));
}

void PutLong(unsigned char* p, LONG value) {
    // A negative value keeps its bit pattern: -1 becomes four FF bytes.
    PutWord32(p, static_cast<ULONG>(value));
}

}  // namespace

SettingsImage EncodeSettings(const SettingsRecord& record) {
    SettingsImage image{};
    std::memcpy(&image[kSettingsPathOffset], record.usernetPath, sizeof record.usernetPath);
    PutLong(&image[kSettingsIntervalOffset], record.interval);
    PutLong(&image[kSettingsPriorityOffset], record.priority);
    std::memcpy(&image[kSettingsReservedOffset], record.reserved, sizeof record.reserved);

    const SWP& swp = record.placement;
    unsigned char* p = &image[kSettingsPlacementOffset];
    // Nine four-byte words, 36 bytes in all, with cy before cx and y before x.
    PutWord32(p + 0, swp.fl);
    PutLong(p + 4, swp.cy);
    PutLong(p + 8, swp.cx);
    PutLong(p + 12, swp.y);
    PutLong(p + 16, swp.x);
    PutWord32(p + 20, swp.hwndInsertBehind);
    PutWord32(p + 24, swp.hwnd);
    PutWord32(p + 28, swp.ulReserved1);
    PutWord32(p + 32, swp.ulReserved2);
    return image;
}

SettingsRecord DecodeSettings(const SettingsImage& image) {
    SettingsRecord record{};
    std::memcpy(record.usernetPath, &image[kSettingsPathOffset], sizeof record.usernetPath);
    // A path that fills the whole field without a terminator loses its last byte to one, so later
    // string reads stop inside the field.
    if (std::memchr(record.usernetPath, '\0', sizeof record.usernetPath) == nullptr) {
        record.usernetPath[sizeof record.usernetPath - 1] = '\0';
    }
    record.interval = GetLong(&image[kSettingsIntervalOffset]);
    record.priority = GetLong(&image[kSettingsPriorityOffset]);
    std::memcpy(record.reserved, &image[kSettingsReservedOffset], sizeof record.reserved);

    SWP& swp = record.placement;
    const unsigned char* p = &image[kSettingsPlacementOffset];
    swp.fl = GetWord32(p + 0);
    swp.cy = GetLong(p + 4);
    swp.cx = GetLong(p + 8);
    swp.y = GetLong(p + 12);
    swp.x = GetLong(p + 16);
    swp.hwndInsertBehind = GetWord32(p + 20);
    swp.hwnd = GetWord32(p + 24);
    swp.ulReserved1 = GetWord32(p + 28);
    swp.ulReserved2 = GetWord32(p + 32);
    return record;
}
