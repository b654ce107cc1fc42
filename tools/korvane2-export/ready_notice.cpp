/*
 * Keeps the socket name from the environment at construction, then sends one datagram to it after
 * the first pass.
 */
#include "ready_notice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "export_log.h"

ReadyNotice::ReadyNotice() {
    if (const char* path = std::getenv("NOTIFY_SOCKET")) socket_ = path;
    unsetenv("NOTIFY_SOCKET");
}

void ReadyNotice::AfterFirstPass() {
    if (sent_ || socket_.empty()) return;
    // Set before the attempt, so a failure is not tried again.
    sent_ = true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path, or '@' for a name in the abstract namespace (a leading NUL).
    if ((socket_[0] != '/' && socket_[0] != '@') || socket_.size() >= sizeof address.sun_path) {
        ExportLog("NOTIFY_SOCKET names no socket the exporter can use: no readiness notice sent");
        return;
    }
    std::memcpy(address.sun_path, socket_.data(), socket_.size());
    if (socket_[0] == '@') address.sun_path[0] = '\0';
    // The exact length matters for an abstract name, where trailing NULs would count as part of
    // it: "@ready" adds 6 bytes to the offset of sun_path.
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_.size());
    // Non-blocking, so a full receiver cannot hold up the exporter.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    static constexpr char kReady[] = "READY=1";
    const bool sent = fd >= 0 && sendto(fd, kReady, sizeof kReady - 1, MSG_NOSIGNAL,
                                        reinterpret_cast<const sockaddr*>(&address), length) >= 0;
    // Saved before close, which may change errno.
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!sent) {
        ExportLog(std::string("cannot send the readiness notice: ") + std::strerror(error));
    }
}
