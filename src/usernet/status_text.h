// The text shown for each status code.
#pragma once

#include <array>

// Entry c - 1 holds the text of code c, for codes 1 to 127: the 21 named codes
// carry their names, every other code "Unknown Flag " and its decimal value.
// At most 16 characters and a NUL each.
using StatusTextTable = std::array<std::array<char, 17>, 127>;
extern const StatusTextTable kStatusTextTable;

// The text of any status byte. 0x00 and 0x80 to 0xFF have no table entry and
// show "Unknown Flag " and their value like every other unnamed code.
const char* StatusText(unsigned char code);
