// What the monitor asked of the system, from `strace -ttt -xx -s 256 -o FILE`
// of the one thread it runs, and what that says about the usernet file: every
// read, every write, every lock it took and what it did while holding one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usernet/node_record.h"

struct Syscall {
    double time = 0;  // seconds since the epoch, at entry
    std::string name;
    std::vector<std::string> args;  // top-level arguments as strace prints them
    long long result = 0;
};

// The calls of a trace file, in order; signal lines and the exit line left out.
std::vector<Syscall> ReadSyscallTrace(const std::string& path);

// The bytes of a string argument printed with -xx ("\x41\x42"...).
std::vector<unsigned char> TraceStringBytes(const std::string& arg);

struct RecordWrite {
    double time = 0;
    std::uint64_t offset = 0;
    std::vector<unsigned char> bytes;  // as passed to the call
    long long written = 0;
};

struct LockWindow {
    double locked = 0, unlocked = 0;
    std::uint64_t offset = 0, length = 0;
    std::vector<std::string> callsInside;  // names, in order
};

struct UsernetTrace {
    unsigned recordReads = 0;      // 189-byte reads
    unsigned lockChecks = 0;       // F_OFD_GETLK, or a guarded read's F_RDLCK attempt
    unsigned failedLockWaits = 0;  // waits that ended without the lock
    std::vector<RecordWrite> writes;
    std::vector<LockWindow> locks;
    std::vector<std::string> problems;  // anything the monitor must never do
};

// Follows the descriptor that the usernet file at path was opened on, until
// it is closed.
UsernetTrace AnalyseUsernetTrace(const std::vector<Syscall>& calls, const std::string& path);
