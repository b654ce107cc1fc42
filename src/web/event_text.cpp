/*
 * Builds one server-sent event in a single string, reserved up front so that appending does not
 * reallocate.
 */
#include "web/event_text.h"

std::string EventText(std::string_view name, std::string_view data) {
    std::string text;
    text.reserve(name.size() + data.size() + 16);
    if (!name.empty()) {
        text += "event: ";
        text += name;
        text += '\n';
    }
    text += "data: ";
    text += data;
    text += "\n\n";
    return text;
}
