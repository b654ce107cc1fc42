// Node numbers on the tools' command lines are decimal, whatever they look
// like: left to the option parser, "010" would be read as octal (node 8) and
// "0x0a" as hexadecimal, and a padded number in a script would name another
// node.
#pragma once

#include <CLI/CLI.hpp>

// Takes decimal digits only (leading zeros allowed, as in "010" for 10) and
// refuses anything else with the reason.
CLI::Validator DecimalNumber();
