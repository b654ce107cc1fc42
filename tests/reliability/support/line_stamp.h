// Reading a shown status line back into its fields, to check the self-check
// stamp that the node simulator writes into every record's message.
#pragma once

#include <optional>
#include <string>

#include "sim_stamp.h"

struct ShownLine {
    unsigned node = 0;
    unsigned char status = 0;
    std::string name, city, operation, message;  // empty where the line shows a placeholder
};

// A line as the node list shows it; nullopt when it is not one (a placeholder,
// a line cut short, a text that holds ", ").
std::optional<ShownLine> ParseShownLine(const std::string& line);

// Good or Bad for a line built from a simulator's record, None for any other.
StampCheck CheckLineStamp(const std::string& line);
