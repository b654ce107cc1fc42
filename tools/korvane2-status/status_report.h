// What korvane2-status prints: the node records of a usernet file, read once,
// never written or locked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "usernet/node_record.h"

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // cannot open or read, or records missing
inline constexpr int kExitBadFile = 2;  // bad header, or no such node
inline constexpr int kExitUsage = 64;

struct NodeEntry {
    unsigned k;
    NodeRecord record;
};

struct StatusReport {
    unsigned nodeCount = 0;
    std::vector<NodeEntry> nodes;  // the records that are there, in node order
    unsigned missing = 0;          // asked for, but beyond the end of the file
};

// Reads the header and the records of every node, or of node `only`. On a
// failure gives its exit status and the message to show (naming the file).
int ReadStatusReport(const std::string& path, std::optional<unsigned> only, StatusReport& report,
                     std::string& error);

// One line per node, as the monitor's list shows it, in UTF-8.
std::string FormatLines(const StatusReport& report);

// One JSON array of objects, one per node.
std::string FormatJson(const StatusReport& report);
