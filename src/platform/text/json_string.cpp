/*
 * Appends quoted JSON strings to a caller's buffer from two kinds of text, leaving what the buffer
 * already holds in place. UTF-8 input goes byte by byte, and its multi-byte sequences pass through
 * without being checked. Code page 437 input is copied in runs of plain ASCII, and the bytes
 * between the runs are escaped or converted to UTF-8.
 */
#include "platform/text/json_string.h"

#include "platform/text/cp437.h"

namespace {

bool PlainAscii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void AppendCp437JsonString(std::string& out, std::string_view cp437) {
    // Every byte has a printable glyph, so only quotes and backslashes need
    // escaping once the text is UTF-8.
    out += '"';
    std::size_t i = 0;
    while (i < cp437.size()) {
        std::size_t run = i;
        // Quotes and backslashes are printable but must end the run, or they would be copied
        // unescaped.
        while (run < cp437.size() && PlainAscii(static_cast<unsigned char>(cp437[run])) &&
               cp437[run] != '"' && cp437[run] != '\\') {
            ++run;
        }
        out.append(cp437.data() + i, run - i);
        if (run == cp437.size()) break;
        const auto byte = static_cast<unsigned char>(cp437[run]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else {
            // A line feed byte lands here too and comes out as its glyph, not as \n.
            AppendUtf8CodePoint(out, Cp437ToUnicode(byte));
        }
        i = run + 1;
    }
    out += '"';
}
