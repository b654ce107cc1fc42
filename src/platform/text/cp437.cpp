/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8, and compares text without
 * regard to case. One glyph table drives both directions: it is indexed by byte going out and
 * searched through a sorted copy coming back. The string functions are loops over those
 * single-character look-ups and the UTF-8 encoder. Case folding uses a separate table from byte to
 * byte, so a search needs no conversion to Unicode.
 */
#include "platform/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The index is the byte, and with 256 entries an unsigned char cannot fall outside. Glyphs fit in
// 16 bits, which the reverse look-up relies on.
constexpr std::array<char16_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Glyph -> byte, sorted by glyph, built once for the reverse look-up.
struct ReverseTable {
    std::array<std::pair<char16_t, unsigned char>, 256> entries{};
    ReverseTable() {
        for (unsigned b = 0; b < 256; ++b) {
            entries[b] = {kGlyphs[b], static_cast<unsigned char>(b)};
        }
        // Pairs order by glyph first and byte second, which is the order lower_bound needs in
        // UnicodeToCp437.
        std::sort(entries.begin(), entries.end());
    }
};

const ReverseTable& Reverse() {
    // Built on the first call, and the language makes that initialization happen once even when
    // threads race for it.
    static const ReverseTable table;
    return table;
}

bool PlainAscii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F;
}

}  // namespace

char32_t Cp437ToUnicode(unsigned char byte) {
    return kGlyphs[byte];
}

// U+0020 stands in the table for both 0x00 and 0x20. The ASCII branch answers it first, so a space
// returns as 0x20 and 0x00 is never a result. Glyphs of the low bytes do convert back: U+263A
// gives 0x01.
int UnicodeToCp437(char32_t ch) {
    // The plain ASCII range maps to itself; the control range has no typed form.
    if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
    // Refusing anything above 0xFFFF here keeps the narrowing to char16_t below from losing bits.
    if (ch < 0x20 || ch == 0x7F || ch > 0xFFFF) return -1;
    const auto& e = Reverse().entries;
    // Byte 0 makes this the smallest pair for the glyph, so the search lands on its entry if there
    // is one, else on the next greater glyph or the end.
    auto it = std::lower_bound(e.begin(), e.end(),
                               std::pair<char16_t, unsigned char>{static_cast<char16_t>(ch), 0});
    if (it == e.end() || it->first != ch) return -1;
    return it->second;
}

// Picks the shortest form by range, then puts six bits in each following byte. U+00E9 takes two:
// 0xC0 | 3 is 0xC3, and 0x80 | 0x29 is 0xA9.
void AppendUtf8CodePoint(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string Utf8FromCodePoint(char32_t ch) {
    std::string out;
    AppendUtf8CodePoint(out, ch);
    return out;
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    // A first estimate only: a glyph outside ASCII takes two or three bytes, so the string may
    // still grow.
    out.reserve(text.size());
    for (char c : text) out += Utf8FromCodePoint(Cp437ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && PlainAscii(static_cast<unsigned char>(text[run]))) ++run;
        // Adds nothing when the byte at i is itself not plain, as with two such bytes in a row.
        out.append(text.data() + i, run - i);
        // The text ended inside a run, so there is no byte at run to convert.
        if (run == text.size()) break;
        AppendUtf8CodePoint(out, Cp437ToUnicode(static_cast<unsigned char>(text[run])));
        i = run + 1;
    }
}

// All or nothing: one bad sequence or unmapped character discards what was converted so far. Empty
// input gives an empty string, not nullopt.
std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The high bits of the lead byte give the length of the sequence. A continuation byte
        // (0x80 to 0xBF) or 0xF8 and above cannot start one and gives 0.
        const std::size_t n = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        // The length test catches a sequence cut off by the end of the text, before the loop below
        // reads its bytes.
        if (n == 0 || i + n > utf8.size()) return std::nullopt;
        // Keeps the payload bits of the lead: the mask is 0x1F for two bytes, 0x0F for three and
        // 0x07 for four. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 0x29, which is
        // 0xE9.
        char32_t ch = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            ch = (ch << 6) | (next & 0x3F);
        }
        const int byte = UnicodeToCp437(ch);
        if (byte < 0) return std::nullopt;
        out += static_cast<char>(byte);
        i += n;
    }
    return out;
}

namespace {

// Worked out at compile time, so it is ready before any code runs. It starts as the identity, and
// only small letters are then changed.
constexpr std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> folded{};
    for (int b = 0; b < 256; ++b)
        folded[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
    for (int b = 'a'; b <= 'z'; ++b) {
        folded[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b - 'a' + 'A');
    }
    // Small letter and its capital, where the code page has both.
    constexpr unsigned char kPairs[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                           {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
                                           {0xE5, 0xE4}, {0xED, 0xE8}};
    // Goes one way, small to capital. The capitals keep their identity entries, so folding a
    // folded text changes nothing.
    for (const auto& pair : kPairs) folded[pair[0]] = pair[1];
    return folded;
}();

}  // namespace

unsigned char Cp437FoldCase(unsigned char byte) {
    return kFolded[byte];
}

// One byte gives one byte, so a position in the folded text is the same position in the original.
std::string Cp437Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(kFolded[static_cast<unsigned char>(c)]);
    return out;
}

// Only the text is folded here. A needle still holding a small 'a' would never match, since the
// text side has become 'A'.
bool Cp437ContainsFolded(std::string_view text, std::string_view foldedNeedle) {
    if (foldedNeedle.empty()) return true;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge last
    // position.
    if (foldedNeedle.size() > text.size()) return false;
    const auto first = static_cast<unsigned char>(foldedNeedle[0]);
    // The last start at which the needle still fits: 5 bytes of text and a needle of 2 give 3. It
    // also keeps text[at + i] in range.
    const std::size_t last = text.size() - foldedNeedle.size();
    for (std::size_t at = 0; at <= last; ++at) {
        if (kFolded[static_cast<unsigned char>(text[at])] != first) continue;
        // The first byte has matched already, so a needle of one byte skips the loop and succeeds
        // at once.
        std::size_t i = 1;
        while (i < foldedNeedle.size() && kFolded[static_cast<unsigned char>(text[at + i])] ==
                                              static_cast<unsigned char>(foldedNeedle[i])) {
            ++i;
        }
        if (i == foldedNeedle.size()) return true;
    }
    return false;
}
