// Real second processes for lock tests: a forked child that holds a write lock,
// and a forked probe that tries one. Either kind a program on this system may
// take: a classic POSIX lock (as the BBS nodes take) or an open-file-description
// lock (as the monitor takes).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

enum class LockKind { Classic, OpenFileDescription };

// A write lock, as a node takes while it writes, or a shared one, as a reader
// may hold: a guarded read goes through beside it, a write lock waits.
enum class LockMode { Exclusive, Shared };

const char* LockKindName(LockKind kind);

// Holds a lock on [offset, offset + length) of path in a child process from
// construction until Release(), Kill() or destruction.
class ChildLockHolder {
  public:
    ChildLockHolder(const std::string& path, std::uint64_t offset, std::uint64_t length,
                    LockKind kind = LockKind::Classic, LockMode mode = LockMode::Exclusive);
    ~ChildLockHolder();
    ChildLockHolder(const ChildLockHolder&) = delete;
    ChildLockHolder& operator=(const ChildLockHolder&) = delete;

    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }
    // Lets go, and waits for the child to end.
    void Release();
    // Ends the holder with SIGKILL, as a crashing node ends, and reaps it.
    void Kill();

  private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool holding_ = false;
};

// Whether another process could take a write lock of that kind on the range at
// once, without waiting.
bool OtherProcessCanLock(const std::string& path, std::uint64_t offset, std::uint64_t length,
                         LockKind kind = LockKind::Classic);
