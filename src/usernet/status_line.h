// One node's line: in the node list, and as the tools print it.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "usernet/node_record.h"
#include "usernet/status_text.h"

// "Node k: " status text, name, city, operation (or "No Operation Logged") and
// message (or "No Message"), joined by ", ". `appendText` appends a record's
// text (code page 437 bytes) as the output needs it: as they are for the
// list, in UTF-8 for the tools. The fixed parts are plain ASCII.
template <typename AppendText>
void AppendNodeLine(std::string& out, unsigned k, const NodeRecord& record, AppendText appendText) {
    char digits[16];
    const auto number = std::to_chars(digits, digits + sizeof digits, k);
    out += "Node ";
    out.append(digits, number.ptr);
    out += ": ";
    out += StatusText(record.status);
    out += ", ";
    appendText(out, FieldView(record.name, sizeof record.name));
    out += ", ";
    appendText(out, FieldView(record.city, sizeof record.city));
    out += ", ";
    const std::string_view operation = FieldView(record.operation, sizeof record.operation);
    if (operation.empty()) {
        out += "No Operation Logged";
    } else {
        appendText(out, operation);
    }
    out += ", ";
    const std::string_view message = FieldView(record.message, sizeof record.message);
    if (message.empty()) {
        out += "No Message";
    } else {
        appendText(out, message);
    }
}

// The list's line, in code page 437. At most 217 characters.
std::string BuildStatusLine(unsigned k, const NodeRecord& record);
