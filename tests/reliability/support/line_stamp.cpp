/*
 * Splits a shown line at its separators, turns the status text back into a code and passes the
 * fields on to have their stamp checked. A line that does not parse counts as Bad if it still
 * holds "seq ", and as None otherwise.
 */
#include "line_stamp.h"

#include <cstdlib>
#include <vector>

#include "usernet/status_text.h"

namespace {

std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(", ", start);
        // For the last field comma is npos, and the oversized length makes substr run to the end.
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 2;
    }
}

std::optional<unsigned char> StatusCodeOf(const std::string& text) {
    for (unsigned code = 0; code < 256; ++code) {
        // Where codes share a text, the lowest one is returned.
        if (text == StatusText(static_cast<unsigned char>(code))) {
            return static_cast<unsigned char>(code);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ShownLine> ParseShownLine(const std::string& line) {
    if (line.rfind("Node ", 0) != 0) return std::nullopt;
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) return std::nullopt;
    ShownLine shown;
    // Skips the five characters of "Node ", so "Node 12: " gives 12.
    shown.node = static_cast<unsigned>(std::strtoul(line.c_str() + 5, nullptr, 10));
    const std::vector<std::string> fields = SplitFields(line.substr(colon + 2));
    // A ", " inside a name would make six fields, and the line is refused rather than read with
    // its fields shifted.
    if (fields.size() != 5) return std::nullopt;
    const auto code = StatusCodeOf(fields[0]);
    if (!code) return std::nullopt;
    shown.status = *code;
    shown.name = fields[1];
    shown.city = fields[2];
    shown.operation = fields[3] == "No Operation Logged" ? "" : fields[3];
    shown.message = fields[4] == "No Message" ? "" : fields[4];
    return shown;
}

StampCheck CheckLineStamp(const std::string& line) {
    const auto shown = ParseShownLine(line);
    if (!shown) {
        // A torn record can break the line's shape too; only a stamp proves it.
        return line.find("seq ") != std::string::npos ? StampCheck::Bad : StampCheck::None;
    }
    return CheckStampTexts(shown->node, shown->status, shown->name, shown->city, shown->operation,
                           shown->message);
}
