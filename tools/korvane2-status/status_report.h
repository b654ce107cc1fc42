// What korvane2-status prints: the node records of a usernet file, read in
// large blocks under the usernet reader's guard (a shared lock on the records
// for one read) and written out as they are converted. The file is never
// written to, and no other lock is taken.
#pragma once

#include <optional>
#include <string>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure =
    1;  // cannot open or read, records missing, or the report not written
inline constexpr int kExitBadFile = 2;  // bad header, or no such node
inline constexpr int kExitHeld = 3;     // a node kept a record half-written; it is left out
inline constexpr int kExitStale = 4;    // --stale: at least one node is probably hung (listed)
inline constexpr int kExitUsage = 64;

enum class ReportFormat { Lines, Json };

// Prints the records of every node, or of node `only`, to outFd: one status
// line each, or one JSON array of objects. The records that are there are
// printed even when the file ends early. A record a node holds under its
// write lock is waited for (up to a second for all of them) and left out
// when it is still held. On a failure gives its exit status
// and the message to show (naming the file).
// With onlyHung, only the nodes of class probably hung (after
// hungAfterMinutes, against the local time of day now) are printed, and
// kExitStale is given when there is one, kExitOk when there is none.
int PrintStatusReport(const std::string& path, std::optional<unsigned> only, ReportFormat format,
                      int outFd, std::string& error, bool onlyHung, unsigned hungAfterMinutes);
