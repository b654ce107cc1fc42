/*
 * Builds the list's line, appending the record's bytes without conversion.
 */
#include "usernet/status_line.h"

std::string BuildStatusLine(unsigned k, const NodeRecord& record) {
    std::string line;
    AppendNodeLine(line, k, record, [](std::string& out, std::string_view text) { out += text; });
    return line;
}
