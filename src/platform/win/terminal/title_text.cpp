/*
 * Filters a title one code point at a time: each is decoded from UTF-8, checked, then encoded
 * again or dropped.
 */
#include "platform/win/terminal/title_text.h"

#include "platform/text/cp437.h"

namespace win::terminal {
namespace {

// Decodes one code point at text[i], advancing i; gives -1 for a malformed one.
long DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    long cp = 0;
    long least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        least = 0x10000;
    } else {
        return -1;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size()) return -1;
        const auto next = static_cast<unsigned char>(text[i]);
        // The offending byte is not consumed, so it is decoded afresh: C3 41 gives "?A".
        if ((next & 0xC0) != 0x80) return -1;
        // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
        cp = cp << 6 | (next & 0x3F);
        ++i;
    }
    // The minimum refuses overlong forms: C0 9B would decode to 0x1B, below 0x80, so an escape
    // character cannot hide in two bytes.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return cp;
}

}  // namespace

std::string PrintableTitle(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const long cp = DecodeUtf8(utf8, i);
        if (cp < 0) {
            out += '?';
        } else if (cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F)) {
            out += Utf8FromCodePoint(static_cast<char32_t>(cp));
        }
    }
    return out;
}

}  // namespace win::terminal
