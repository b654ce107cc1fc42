// What the display may show of a file's bytes: every code point must be a
// glyph, never a control that a terminal would act on.
#pragma once

#include <string>
#include <string_view>

// C0 controls, DEL, C1 controls, surrogates and anything beyond Unicode.
bool IsControlOrInvalid(char32_t ch);

// Aborts unless every byte of cp437, through the display's glyph table, is a
// printable code point; `what` names the text in the report.
void CheckGlyphsPrintable(std::string_view cp437, const char* what);

// Aborts unless utf8 is well-formed UTF-8 holding no control code point.
void CheckUtf8Printable(const std::string& utf8, const char* what);
