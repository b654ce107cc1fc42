// A usage error on the tools' command lines, as a sysop expects it: one line
// on standard error that names the problem, with a pointer to --help, and
// the usage exit status. An unknown option is named alone, before any other
// complaint it may have caused (a required option missed, say).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

inline constexpr int kUsageExitStatus = 64;

// The problem, in one line without the program's name.
std::string UsageProblem(const CLI::App& app, const CLI::ParseError& error);

// Writes "PROGRAM: PROBLEM. Try '--help'." to standard error; gives 64.
int ReportUsageError(const CLI::App& app, const CLI::ParseError& error);
// The same for a problem the program finds in the options after parsing.
int ReportUsageProblem(const std::string& command, const std::string& problem);
