/*
 * Forks children that take fcntl record locks, so that a test meets a conflict from a real second
 * process. A ChildLockHolder child reports over one pipe whether it got the lock, then blocks on a
 * second pipe until the parent closes its end. OtherProcessCanLock forks a short-lived probe that
 * answers through its exit status. Both take the lock with TakeLock, which fails at once on a
 * conflict instead of waiting, and both reap the child with WaitExit.
 */
#include "other_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

bool TakeLock(LockKind kind, LockMode mode, int fd, std::uint64_t offset, std::uint64_t length) {
    // Zeroed because the open-file-description commands demand an l_pid of 0.
    struct flock range {};
    range.l_type = mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    const int command = kind == LockKind::Classic ? F_SETLK : F_OFD_SETLK;
    return ::fcntl(fd, command, &range) == 0;
}

int WaitExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const char* LockKindName(LockKind kind) {
    return kind == LockKind::Classic ? "classic" : "ofd";
}

ChildLockHolder::ChildLockHolder(const std::string& path, std::uint64_t offset,
                                 std::uint64_t length, LockKind kind, LockMode mode) {
    int ready[2];
    int release[2];
    // Close-on-exec: a program the test starts later must not keep the
    // release pipe open, or letting go would wait for that program to end.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // fcntl grants a write lock only on a writable descriptor and a read lock only on a
        // readable one.
        const int fd = ::open(path.c_str(), mode == LockMode::Exclusive ? O_RDWR : O_RDONLY);
        const char ok = fd >= 0 && TakeLock(kind, mode, fd, offset, length) ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        char byte;
        (void)!::read(release[0], &byte, 1);  // until the parent lets go or kills us
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    char ok = 0;
    // A child that dies before reporting leaves no writer on the pipe, so the read returns 0 and
    // holding_ becomes false.
    holding_ = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
}

void ChildLockHolder::Release() {
    if (pid_ < 0) return;
    ::close(releaseFd_);
    releaseFd_ = -1;
    // The close above ends the child's blocking read. Its exit drops the lock, so waiting here
    // means the range is free on return.
    WaitExit(pid_);
    pid_ = -1;
    holding_ = false;
}

void ChildLockHolder::Kill() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    WaitExit(pid_);
    ::close(releaseFd_);
    releaseFd_ = -1;
    pid_ = -1;
    holding_ = false;
}

ChildLockHolder::~ChildLockHolder() {
    Release();
}

bool OtherProcessCanLock(const std::string& path, std::uint64_t offset, std::uint64_t length,
                         LockKind kind) {
    // A second process is needed because classic locks never conflict within the process that owns
    // them.
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        ::_exit(fd >= 0 && TakeLock(kind, LockMode::Exclusive, fd, offset, length) ? 0 : 1);
    }
    return WaitExit(pid) == 0;
}
