// Real second processes for lock tests: a forked child that holds a classic
// POSIX lock, and a forked probe that tries one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// Holds an exclusive classic POSIX lock on [offset, offset + length) of path in a
// child process from construction until Release() or destruction.
class ChildLockHolder {
  public:
    ChildLockHolder(const std::string& path, std::uint64_t offset, std::uint64_t length);
    ~ChildLockHolder();
    ChildLockHolder(const ChildLockHolder&) = delete;
    ChildLockHolder& operator=(const ChildLockHolder&) = delete;

    bool holding() const { return holding_; }
    void Release();

  private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool holding_ = false;
};

// Whether another process could take a classic exclusive lock on the range at
// once (F_SETLK, no waiting).
bool OtherProcessCanLock(const std::string& path, std::uint64_t offset, std::uint64_t length);
