// Code page 437, the single-byte character set of every record and settings
// text. Each byte maps to a printable glyph, the C0 range and DEL included, so
// no byte of a file ever reaches the terminal as a control character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The glyph of a byte. 0x00 shows as a space.
char32_t Cp437ToUnicode(unsigned char byte);

// The byte for a character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t ch);

// A CP437 string as UTF-8, every byte through Cp437ToUnicode.
std::string Cp437ToUtf8(std::string_view text);
// The same appended to out. Runs of printable ASCII, which map to themselves,
// are copied as they are; only the other bytes are looked up.
void AppendCp437AsUtf8(std::string& out, std::string_view text);

// UTF-8 as code page 437; nullopt when it is not UTF-8 or holds a character
// that code page 437 lacks.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

// One code point as UTF-8: appended to out, and on its own.
void AppendUtf8CodePoint(std::string& out, char32_t ch);
std::string Utf8FromCodePoint(char32_t ch);

// The byte folded for a search that ignores case: a to z as A to Z, and the
// letters code page 437 holds in both cases (ü Ü, é É, ä Ä, å Å, ç Ç, æ Æ,
// ö Ö, ñ Ñ, σ Σ, φ Φ) as the capital. Every other byte is itself.
unsigned char Cp437FoldCase(unsigned char byte);
// The text with every byte folded.
std::string Cp437Folded(std::string_view text);
// Whether the text holds the needle, the needle already folded; an empty
// needle is in every text.
bool Cp437ContainsFolded(std::string_view text, std::string_view foldedNeedle);
