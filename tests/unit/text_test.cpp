/*
 * Pins the conversions between numbers, code page 437 bytes and Unicode with tables of inputs and
 * expected results. Decimal text is checked each way and then as a round trip. For the code page,
 * case folding comes first, then the byte-to-glyph map and its inverse, then the UTF-8 strings.
 * The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp437.h"
#include "platform/text/decimal.h"

namespace {

TEST(Decimal, FormatIsSignedBaseTen) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0"}, {5, "5"}, {-5, "-5"}, {1000, "1000"}, {-2147483648LL, "-2147483648"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatDecimal(value), text);
}

// Leading blanks and tabs are skipped, a sign is taken, and reading stops at the first character
// that is not a digit. No digits at all gives 0 rather than an error, and values beyond 32 bits
// clamp to the nearer end.
TEST(Decimal, ParseIsLenient) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"250", 250},
        {"  \t-12abc", -12},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"   ", 0},
        {"-", 0},
        {"12 34", 12},
        {"007", 7},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << text;
}

TEST(Decimal, FormattedValuesParseBack) {
    for (long long v : {-2147483648LL, -31LL, -1LL, 0LL, 1LL, 100LL, 2147483647LL}) {
        EXPECT_EQ(ParseDecimal(FormatDecimal(v)), v);
    }
}

// Case aside: ASCII letters, and the letters code page 437 has in both cases.
TEST(Cp437, ContainsFoldedIgnoresCase) {
    struct Case {
        const char* text;
        const char* needle;
        bool found;
    };
    const Case cases[] = {
        {"JOHN SMITH", "smith", true},
        {"john smith", "SMITH", true},
        {"M\x9A"
         "NCHEN",
         "m\x81nchen", true},  // ü finds Ü
        {"m\x81nchen",
         "M\x9A"
         "NCHEN",
         true},  // and Ü ü
        {"\x8E"
         "RHUS",
         "\x84rhus", true},                // Ä ä
        {"CAF\x90", "caf\x82", true},      // É é
        {"MUNCHEN", "m\x81nchen", false},  // u is not ü
        {"OSLO", "", true},
        {"", "a", false},
        {"AB", "abc", false},
        {"PAGING SYSOP", "sysop", true},
    };
    for (const Case& c : cases) {
        // The caller folds the needle but passes the text raw, so the search has to fold the text
        // itself.
        EXPECT_EQ(Cp437ContainsFolded(c.text, Cp437Folded(c.needle)), c.found)
            << c.text << " / " << c.needle;
    }
    for (int b = 0x80; b < 0x100; ++b) {
        // Folding never turns a byte into ASCII or back: only pairs move.
        const unsigned char folded = Cp437FoldCase(static_cast<unsigned char>(b));
        EXPECT_GE(folded, 0x80) << b;
    }
}

TEST(Cp437, ControlBytesBecomeGlyphs) {
    const std::pair<unsigned char, char32_t> cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x1B, U'\u2190'}, {0x0A, U'\u25D9'},
        {0x7F, U'\u2302'}, {0x41, U'A'},      {0x80, U'\u00C7'}, {0xFF, U'\u00A0'},
    };
    for (const auto& [byte, glyph] : cases) EXPECT_EQ(Cp437ToUnicode(byte), glyph) << int(byte);
}

TEST(Cp437, EveryByteRoundTripsAndNoControlCharacterEscapes) {
    // Byte 0 is left out because it shows as a space, which maps back to 0x20.
    for (unsigned b = 1; b < 256; ++b) {
        const char32_t glyph = Cp437ToUnicode(static_cast<unsigned char>(b));
        EXPECT_EQ(UnicodeToCp437(glyph), static_cast<int>(b)) << b;
        EXPECT_FALSE(glyph < 0x20 || glyph == 0x7F || (glyph >= 0x80 && glyph < 0xA0)) << b;
    }
    // The inverse takes glyphs, not control codes: byte 0x1B is reached through U+2190.
    EXPECT_EQ(UnicodeToCp437(U'\x1B'), -1);
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign is not in the code page
}

TEST(Cp437, Utf8Conversion) {
    EXPECT_EQ(Cp437ToUtf8("\x1b[31mX"), "\u2190[31mX");
    EXPECT_EQ(Cp437ToUtf8("M\x81ller"), "M\u00FCller");
    EXPECT_EQ(Utf8FromCodePoint(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
