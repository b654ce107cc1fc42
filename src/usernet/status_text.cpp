/*
 * Turns a status byte into a NUL-terminated text by looking it up in one of two tables computed at
 * compile time. Codes 1 to 127 use the shared table at code - 1; 0 and 128 to 255 use a private
 * table indexed by the code itself. The pointer returned refers to static storage, so a caller
 * neither frees it nor needs to copy it.
 */
#include "usernet/status_text.h"

#include "usernet/status_table.h"

namespace {

using Entry = std::array<char, 17>;

constexpr Entry NamedEntry(const char* text) {
    Entry entry{};
    // Copies at most 16 characters, so the zeroed 17th stays as the NUL.
    for (std::size_t i = 0; i < 16 && text[i] != '\0'; ++i) entry[i] = text[i];
    return entry;
}

// "Unknown Flag " and the code in decimal; 255 gives the longest, 16 characters.
constexpr Entry UnknownEntry(unsigned code) {
    Entry entry = NamedEntry("Unknown Flag ");
    std::size_t at = 13;
    if (code >= 100) entry[at++] = static_cast<char>('0' + code / 100);
    // 105 gives 1, then 10 % 10 = 0, then 5.
    if (code >= 10) entry[at++] = static_cast<char>('0' + code / 10 % 10);
    entry[at] = static_cast<char>('0' + code % 10);
    return entry;
}

// Built at compile time, so the texts are there before any other start-up code.
constexpr StatusTextTable BuildTable() {
    StatusTextTable table{};
    for (unsigned code = 1; code <= 127; ++code) table[code - 1] = UnknownEntry(code);
    // Runs after the fallback loop, so names replace the numbered texts.
    for (const StatusEntry& named : kStatusTable) table[named.code - 1] = NamedEntry(named.text);
    return table;
}

constexpr std::array<Entry, 256> BuildOutsideTable() {
    std::array<Entry, 256> outside{};
    outside[0] = UnknownEntry(0);
    for (unsigned code = 128; code < 256; ++code) outside[code] = UnknownEntry(code);
    return outside;
}

constexpr std::array<Entry, 256> kOutsideTable = BuildOutsideTable();

}  // namespace

constexpr StatusTextTable kStatusTextTable = BuildTable();

const char* StatusText(unsigned char code) {
    if (code >= 1 && code <= 127) return kStatusTextTable[code - 1].data();
    return kOutsideTable[code].data();
}
