#include "feed/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// A burst: events closer together than this are one change.
constexpr int kQuietMs = 1;
constexpr int kMostSettleMs = 4;

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool NetworkFilesystem(long type) {
    // NFS, SMB, CIFS, SMB2, Coda, NCP, AFS, 9P, Ceph, FUSE (sshfs and the
    // like: the kernel does not see the other side's writes), GFS2, OCFS2.
    constexpr std::array<unsigned long, 12> kTypes = {
        0x6969UL,     0x517BUL,     0xFF534D42UL, 0xFE534D42UL, 0x73757245UL, 0x564CUL,
        0x5346414FUL, 0x01021997UL, 0x00C36400UL, 0x65735546UL, 0x01161970UL, 0x7461636FUL};
    const auto value = static_cast<unsigned long>(type) & 0xFFFFFFFFUL;
    for (unsigned long known : kTypes) {
        if (value == known) return true;
    }
    return false;
}

FileWatch::~FileWatch() {
    Stop();
}

void FileWatch::Start(const std::string& path) {
    Stop();
    path_ = path;
    const auto slash = path.rfind('/');
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = FolderOf(path);
    struct statfs where {};
    if (::statfs(folder.c_str(), &where) != 0 ||
        NetworkFilesystem(static_cast<long>(where.f_type))) {
        return;  // the periodic pass alone
    }
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    folderWd_ = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents | IN_ONLYDIR);
    if (folderWd_ < 0) {
        Stop();
        return;
    }
    Rewatch();
}

void FileWatch::Stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fileWd_ = -1;
    folderWd_ = -1;
    fileWatched_ = false;
}

void FileWatch::Rewatch() {
    if (fd_ < 0 || fileWatched_) return;
    // On the file the path names now; a watch on a file replaced meanwhile
    // goes with it (its events then only cost a pass).
    fileWd_ = ::inotify_add_watch(fd_, path_.c_str(), kFileEvents);
    fileWatched_ = fileWd_ >= 0;
}

bool FileWatch::Drain() {
    if (fd_ < 0) return false;
    bool concerns = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                concerns = true;  // events were lost: one pass finds what they said
                continue;
            }
            if (event.wd == folderWd_) {
                if (event.len > 0 && name_ == name) {
                    concerns = true;
                    fileWatched_ = false;  // another file, or none, has the name now
                }
                continue;
            }
            concerns = true;
            if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                fileWatched_ = false;
            }
        }
    }
    Rewatch();
    return concerns;
}

void FileWatch::Settle() {
    if (fd_ < 0) return;
    for (int waited = 0; waited < kMostSettleMs; waited += kQuietMs) {
        pollfd one{fd_, POLLIN, 0};
        const int n = ::poll(&one, 1, kQuietMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        Drain();
    }
}
