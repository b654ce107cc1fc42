// One host's line in the host list: its name, whether it is live or down
// since when and why, and its counts with the age of the summary they came in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/host_board.h"

// nameWidth pads the name so the columns line up; now is Unix time. Text
// that came from the network is shown as printable ASCII only.
std::string BuildHostLine(const HostRow& row, std::size_t nameWidth, std::int64_t now);

// "5 s", "3 min", "2 h": how long ago, for the summary's age.
std::string AgeText(std::int64_t seconds);

// Text from the network as printable ASCII: anything else becomes '?'.
std::string PrintableText(const std::string& text);
