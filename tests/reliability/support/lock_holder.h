// A second process holding a write lock on a byte range, of either kind a
// program on this system may take: a classic POSIX lock (as the BBS nodes
// take) or an open-file-description lock (as the monitor takes).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

enum class LockKind { Classic, OpenFileDescription };

const char* LockKindName(LockKind kind);

class LockHolder {
  public:
    LockHolder(LockKind kind, const std::string& path, std::uint64_t offset, std::uint64_t length);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }
    // Ends the holder with SIGKILL, as a crashing node ends, and reaps it.
    void Kill();

  private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool holding_ = false;
};

// Whether another process could take a write lock of that kind on the range
// at once, without waiting.
bool OtherProcessCanLock(LockKind kind, const std::string& path, std::uint64_t offset,
                         std::uint64_t length);
