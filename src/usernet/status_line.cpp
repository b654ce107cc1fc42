#include "usernet/status_line.h"

#include "platform/text/decimal.h"
#include "usernet/status_text.h"

std::string BuildStatusLine(unsigned k, const NodeRecord& record) {
    const std::string operation = FieldText(record.operation, sizeof record.operation);
    const std::string message = FieldText(record.message, sizeof record.message);
    std::string line = "Node " + FormatDecimal(k);
    line += ": ";
    line += StatusText(record.status);
    line += ", ";
    line += FieldText(record.name, sizeof record.name);
    line += ", ";
    line += FieldText(record.city, sizeof record.city);
    line += ", ";
    line += operation.empty() ? "No Operation Logged" : operation;
    line += ", ";
    line += message.empty() ? "No Message" : message;
    return line;
}
