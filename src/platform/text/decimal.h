// Decimal conversion: signed out, lenient in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string FormatDecimal(long long value);
// The same appended to `out`, with no string of its own.
void AppendDecimal(std::string& out, long long value);

// Skips leading white space, takes an optional sign and then digits up to the
// first non-digit; no digits give 0. Saturates at the 32-bit range rather
// than overflowing.
std::int32_t ParseDecimal(std::string_view text);
