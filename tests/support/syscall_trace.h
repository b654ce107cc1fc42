// What a program asked of the system, from a trace strace wrote with -xx (and
// -ttt, -f as the test chose), and what that says about the usernet file: for
// the monitor every read, write and lock and what it did while holding one;
// for the programs that only read it, whether they wrote to it in any way.
// The one reader of strace's output for every suite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Syscall {
    long pid = 0;     // with -f: the process or thread that made it; else 0
    double time = 0;  // with -ttt: seconds since the epoch, at entry; else 0
    std::string name;
    std::vector<std::string> args;  // top-level arguments as strace prints them
    long long result = 0;
};

// The calls of a trace file, in order; signal lines and the exit line left out.
// A call another thread interrupted ("<unfinished ...>", "<... resumed>") is
// put together again, at its start.
std::vector<Syscall> ReadSyscallTrace(const std::string& path);

// strace and the options every traced run of the suite uses, for the trace
// file at path: every thread and child, times, strings in hex.
std::vector<std::string> StraceCommand(const std::string& tracePath);
// Whether strace can trace here at all (a container may forbid ptrace). A test
// that needs it fails without it, with this said.
bool StraceWorks();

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
    // Names, in order; calls that only give or take back memory are left
    // out, since an allocator makes them whenever it likes.
    std::vector<std::string> callsInside;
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

// What "writes nothing" means for a program that only reads the usernet file
// at path: it opens it for reading only; it writes, truncates, extends or maps
// it writable through none of its descriptors; it takes no write lock on it and
// no flock; it renames, removes, truncates or changes the mode or times of the
// path in no way. Each call that breaks one of these, as a line of text.
struct ReadOnlyTrace {
    unsigned opens = 0;  // opens of the path
    unsigned reads = 0;  // reads from it
    // Every record-lock call on it that is no write lock, as "COMMAND TYPE"
    // ("F_OFD_SETLK F_RDLCK"), for a test to hold to its program's lock policy.
    std::vector<std::string> locks;
    std::vector<std::string> problems;
};
ReadOnlyTrace AnalyseReadOnlyTrace(const std::vector<Syscall>& calls, const std::string& path);
