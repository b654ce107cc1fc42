/*
 * Converts integers to decimal text and back. Parsing has no failure result: text without digits
 * and the number 0 look the same to the caller.
 */
#include "platform/text/decimal.h"

#include <charconv>
#include <limits>

std::string FormatDecimal(long long value) {
    return std::to_string(value);
}

void AppendDecimal(std::string& out, long long value) {
    char digits[24];
    // A 64-bit value needs at most 19 digits and a sign, so 24 characters cannot run out.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

std::int32_t ParseDecimal(std::string_view text) {
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The bound is 2147483648, one above the largest positive result, so that -2147483648
        // survives; without a minus sign it is lowered to 2147483647 below.
        if (value > -kMin) value = -kMin;  // keep going past the digits, but bounded
    }
    if (negative) value = -value;
    if (value > kMax) value = kMax;
    return static_cast<std::int32_t>(value);
}
