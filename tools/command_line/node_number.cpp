#include "node_number.h"

#include <string>

CLI::Validator DecimalNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.empty()) return "a number is wanted, in decimal digits";
            for (const char c : text) {
                if (c < '0' || c > '9') return "\"" + text + "\" is not a number in decimal digits";
            }
            // Without its leading zeros, so that the parser reads it as decimal.
            const std::size_t first = text.find_first_not_of('0');
            text = first == std::string::npos ? "0" : text.substr(first);
            return "";
        },
        "", "decimal");
}
