/*
 * Turns the settings record into its fixed byte image and back, field by field, so neither struct
 * padding nor the host's byte order reaches the image. The two functions mirror each other: an
 * offset or order changed in one must change in the other, or stored settings load into the wrong
 * fields.
 */
#include "app/settings_record.h"

#include <cstring>

#include "platform/little_endian.h"

SettingsImage EncodeSettings(const SettingsRecord& record) {
    SettingsImage image{};
    std::memcpy(&image[kSettingsPathOffset], record.usernetPath, sizeof record.usernetPath);
    WriteLongLe(&image[kSettingsIntervalOffset], record.interval);
    WriteLongLe(&image[kSettingsPriorityOffset], record.priority);
    std::memcpy(&image[kSettingsReservedOffset], record.reserved, sizeof record.reserved);

    const SWP& swp = record.placement;
    // Nine four-byte fields fill the 36 bytes from 662 to the record's end at 698. Height comes
    // before width and y before x.
    unsigned char* p = &image[kSettingsPlacementOffset];
    WriteULongLe(p + 0, swp.fl);
    WriteLongLe(p + 4, swp.cy);
    WriteLongLe(p + 8, swp.cx);
    WriteLongLe(p + 12, swp.y);
    WriteLongLe(p + 16, swp.x);
    WriteULongLe(p + 20, swp.hwndInsertBehind);
    WriteULongLe(p + 24, swp.hwnd);
    WriteULongLe(p + 28, swp.ulReserved1);
    WriteULongLe(p + 32, swp.ulReserved2);
    return image;
}

SettingsRecord DecodeSettings(const SettingsImage& image) {
    SettingsRecord record{};
    std::memcpy(record.usernetPath, &image[kSettingsPathOffset], sizeof record.usernetPath);
    // Only a path that fills the whole array loses its last byte; any other comes back byte for
    // byte.
    if (std::memchr(record.usernetPath, '\0', sizeof record.usernetPath) == nullptr) {
        record.usernetPath[sizeof record.usernetPath - 1] = '\0';
    }
    record.interval = ReadLongLe(&image[kSettingsIntervalOffset]);
    record.priority = ReadLongLe(&image[kSettingsPriorityOffset]);
    std::memcpy(record.reserved, &image[kSettingsReservedOffset], sizeof record.reserved);

    SWP& swp = record.placement;
    const unsigned char* p = &image[kSettingsPlacementOffset];
    swp.fl = ReadULongLe(p + 0);
    swp.cy = ReadLongLe(p + 4);
    swp.cx = ReadLongLe(p + 8);
    swp.y = ReadLongLe(p + 12);
    swp.x = ReadLongLe(p + 16);
    swp.hwndInsertBehind = ReadULongLe(p + 20);
    swp.hwnd = ReadULongLe(p + 24);
    swp.ulReserved1 = ReadULongLe(p + 28);
    swp.ulReserved2 = ReadULongLe(p + 32);
    return record;
}
