// The program's whole configuration and the main window's last position: one
// 698-byte record, stored byte for byte as the settings file. Little-endian,
// no padding.
#pragma once

#include <array>
#include <cstddef>

#include "platform/basetypes.h"
#include "platform/win/types.h"

inline constexpr std::size_t kSettingsRecordSize = 698;

inline constexpr std::size_t kSettingsPathOffset = 0;
inline constexpr std::size_t kSettingsIntervalOffset = 150;
inline constexpr std::size_t kSettingsPriorityOffset = 154;
inline constexpr std::size_t kSettingsReservedOffset = 158;
inline constexpr std::size_t kSettingsPlacementOffset = 662;

// First-run values, and the least interval a loaded record keeps.
inline constexpr LONG kDefaultInterval = 1000;
inline constexpr LONG kDefaultPriority = 5;
inline constexpr LONG kMinLoadedInterval = 100;

// The interval the update timer runs at: a typed one below 1 would be a timer
// of some 49 days (or one that never waits), so it runs as the file would load
// it.
inline constexpr LONG TimerInterval(LONG interval) {
    return interval < 1 ? kMinLoadedInterval : interval;
}

struct SettingsRecord {
    char usernetPath[150];  // NUL-terminated, at most 149 characters
    LONG interval;          // update-timer interval, milliseconds
    LONG priority;          // priority delta applied at start-up
    UCHAR reserved[504];    // zero in a new record; carried through unchanged
    SWP placement;          // the main frame as last queried
};

using SettingsImage = std::array<unsigned char, kSettingsRecordSize>;

SettingsImage EncodeSettings(const SettingsRecord& record);
// A path with no NUL in its 150 bytes is cut to its first 149 characters, so
// the record in memory always holds a terminated path.
SettingsRecord DecodeSettings(const SettingsImage& image);
