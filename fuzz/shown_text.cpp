/*
 * Both checks turn text into code points, one through the CP437 table, the other by decoding UTF-8
 * by hand, and abort at the first that IsControlOrInvalid rejects.
 */
#include "shown_text.h"

#include "fuzz_check.h"
#include "platform/text/cp437.h"

bool IsControlOrInvalid(char32_t ch) {
    return ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F) ||
           (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF;
}

void CheckGlyphsPrintable(std::string_view cp437, const char* what) {
    for (unsigned char byte : cp437) {
        FUZZ_CHECK(!IsControlOrInvalid(Cp437ToUnicode(byte)), what);
    }
}

void CheckUtf8Printable(const std::string& utf8, const char* what) {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        FUZZ_CHECK(lead < 0x80 || lead >= 0xC2, what);  // no stray or overlong lead byte
        // Must come before the loop below, which would otherwise index past the end of a cut-off
        // sequence.
        FUZZ_CHECK(i + length <= utf8.size(), what);
        // The shift leaves the lead's payload bits: 0xE2 has length 3, so the mask is 0x0F and ch
        // starts as 2.
        char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(utf8[i + j]);
            FUZZ_CHECK((next & 0xC0) == 0x80, what);
            ch = (ch << 6) | (next & 0x3F);
        }
        FUZZ_CHECK(!IsControlOrInvalid(ch), what);
        i += length;
    }
}
