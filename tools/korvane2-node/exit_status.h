// korvane2-node's exit statuses and its one way of saying a failure.
#pragma once

#include <iostream>
#include <string>

#include "usage_error.h"

inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadable = 1;  // cannot open or read the file
inline constexpr int kExitNotUsernet = 2;  // no valid usernet header
inline constexpr int kExitNoSuchNode = 3;
inline constexpr int kExitLocked = 4;         // the record stayed locked past the wait
inline constexpr int kExitWriteFailed = 5;    // replaced, cut short, or the write stopped short
inline constexpr int kExitTrailFailed = 6;    // written, but the trail file did not take its line
inline constexpr int kExitSomeLeftAlone = 7;  // several nodes: at least one was not written
inline constexpr int kExitUsage = kUsageExitStatus;

inline constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0   written (or printed with --dry-run); with several nodes: every one written\n"
    "  1   the file cannot be opened or read, or is not a regular file\n"
    "  2   not a usernet file\n"
    "  3   no such node (with several --node: nothing written)\n"
    "  4   the record stayed locked past the 10 s wait; nothing written\n"
    "  5   the write failed; nothing written (a short write has its old bytes put back)\n"
    "  6   written, but the trail file could not take its line\n"
    "  7   several nodes (--node more than once, or --class): at least one was left\n"
    "      alone (changed since it was read, locked past the wait, its write failed),\n"
    "      each named on standard error; the others were written (with --dry-run:\n"
    "      at least one would be left alone, as it cannot be read)\n"
    "  64  a usage error";

inline int Fail(int rc, const std::string& text) {
    std::cerr << "korvane2-node: " << text << '\n';
    return rc;
}
