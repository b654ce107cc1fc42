// The monitor among busy nodes: simulated nodes rewriting their records at
// about 2000 updates a second, the real korvane2 polling every 100 ms in tmux
// under strace, and a scripted sysop committing Node Edit changes to two nodes
// throughout, one of them held for a while by a node past the monitor's
// 10-second lock wait. The checks run inside (gtest assertions).
#pragma once

#include <cstdint>
#include <string>

struct ConcurrencyFigures {
    double seconds = 0;
    std::uint64_t nodeUpdates = 0;  // by the simulators
    unsigned monitorReads = 0;      // 189-byte reads: polls and dialog openings
    unsigned lockChecks = 0;        // the poller asking whether a node holds its record
    unsigned commits = 0;           // OK pressed in Node Edit
    unsigned writes = 0;            // records the monitor wrote
    unsigned lockMessages = 0;      // "Unable to set file lock." boxes
    unsigned linesChecked = 0;      // list lines read off the screen and checked
    double longestLockMs = 0;       // from lock to unlock, one write in between

    std::string Summary() const;
};

void RunConcurrency(double seconds, ConcurrencyFigures& figures);
