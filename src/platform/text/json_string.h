// JSON strings for every output that writes JSON by hand, appended to a buffer
// the caller writes out as it fills.
#pragma once

#include <string>
#include <string_view>

// A JSON string of UTF-8 text: quotes, backslashes and control characters
// escaped.
void AppendJsonString(std::string& out, std::string_view utf8);

// A JSON string of code page 437 bytes, in UTF-8. Every byte has a printable
// glyph, so only quotes and backslashes are escaped.
void AppendCp437JsonString(std::string& out, std::string_view cp437);
