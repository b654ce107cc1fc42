// The log that `usernet-sim run --log` writes at its end: how many updates it
// made and, for each node it wrote, its last record and when it wrote it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "usernet/node_record.h"

struct SimLastWrite {
    std::uint32_t sequence = 0;
    std::int64_t microseconds = 0;  // wall clock, taken while the node held its lock
    RecordImage image{};
};

struct SimLog {
    std::uint64_t updates = 0;
    std::map<unsigned, SimLastWrite> last;  // by node
};

// Throws when the file is missing or malformed.
SimLog ReadSimLog(const std::string& path);
