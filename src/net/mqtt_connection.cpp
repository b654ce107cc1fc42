#include "net/mqtt_connection.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Why a socket failed: its pending error, else what the last call on it saw.
int PendingError(int sock, int seen) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) return error;
    if (seen != 0 && seen != EAGAIN && seen != EWOULDBLOCK && seen != EINTR) return seen;
    return ECONNRESET;
}

MqttResult Ended(int rc) {
    return {rc, errno};
}

}  // namespace

MqttConnection::~MqttConnection() {
    if (client_ != nullptr) mosquitto_destroy(client_);
    if (wakeEvent_ >= 0) close(wakeEvent_);
}

bool MqttConnection::Open(void* owner, std::string& error) {
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    client_ = mosquitto_new(nullptr, true, owner);
    if (client_ == nullptr) {
        error = "cannot create an MQTT client: " + std::string(std::strerror(errno));
        return false;
    }
    // libmosquitto's own wake-up pair belongs to its select() loop.
    wakeEvent_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeEvent_ < 0) {
        error = "cannot create the MQTT thread's wake-up: " + std::string(std::strerror(errno));
        return false;
    }
    mosquitto_threaded_set(client_, true);
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    return true;
}

bool MqttConnection::UseLogin(const std::string& user, const std::string& password) {
    return user.empty() || mosquitto_username_pw_set(
                               client_, user.c_str(),
                               password.empty() ? nullptr : password.c_str()) == MOSQ_ERR_SUCCESS;
}

std::string MqttConnection::UseTls(const std::string& caFile) {
    const int rc =
        mosquitto_tls_set(client_, caFile.empty() ? nullptr : caFile.c_str(),
                          caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    return rc == MOSQ_ERR_SUCCESS ? std::string() : mosquitto_strerror(rc);
}

void MqttConnection::KeepLogLine(int level, const char* text) {
    if (level != MOSQ_LOG_ERR) return;
    // "OpenSSL Error[0]: error:...": the reason, without the counter.
    const char* reason = std::strstr(text, "]: ");
    std::lock_guard lock(mutex_);
    libraryError_ = reason != nullptr ? reason + 3 : text;
}

std::string MqttConnection::LibraryError() const {
    std::lock_guard lock(mutex_);
    return libraryError_;
}

MqttResult MqttConnection::Connect(bool first, const std::string& host, int port,
                                   int keepAliveSeconds) {
    socketError_ = 0;
    {
        std::lock_guard lock(mutex_);
        libraryError_.clear();
    }
    return Ended(first ? mosquitto_connect_async(client_, host.c_str(), port, keepAliveSeconds)
                       : mosquitto_reconnect_async(client_));
}

MqttResult MqttConnection::RunTurn(bool tlsPending, int waitMilliseconds) {
    const int sock = mosquitto_socket(client_);
    if (sock < 0) return Ended(MOSQ_ERR_NO_CONN);
    pollfd watched[2] = {
        {sock, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0},
        {wakeEvent_, POLLIN, 0}};
    if (poll(watched, 2, waitMilliseconds) < 0) {
        return Ended(errno == EINTR ? MOSQ_ERR_SUCCESS : MOSQ_ERR_ERRNO);
    }
    if ((watched[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        if (read(wakeEvent_, &count, sizeof count) < 0) {
            // Already drained: nothing to do.
        }
    }
    const short events = watched[0].revents;
    // An error or hang-up is for the read to find and report; but in the TLS
    // handshake OpenSSL's read takes the socket's reason and libmosquitto
    // passes none of it on, so it is taken here first.
    if (tlsPending && (events & (POLLERR | POLLHUP)) != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
            socketError_ = error;
        }
    }
    if ((events & (POLLIN | POLLERR | POLLHUP)) != 0) {
        const int rc = mosquitto_loop_read(client_, 1);
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) return Ended(rc);
        // libmosquitto takes a socket error in the TLS handshake for "try
        // again" and would spin on the dead socket until the keep-alive ends
        // it. One more step tells a peer that took the hello and hung up (a
        // broker without TLS: OpenSSL's error) from a refused connect; then
        // the connection ends here, with the socket's reason.
        if (tlsPending && (events & (POLLERR | POLLHUP)) != 0) {
            const int seen = errno;
            const int again = mosquitto_loop_read(client_, 1);
            if (again != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) return Ended(again);
            return {MOSQ_ERR_ERRNO, socketError_ != 0 ? socketError_ : PendingError(sock, seen)};
        }
    }
    if ((events & POLLOUT) != 0) {
        // During the TLS handshake the library advances it from its read
        // call, whichever way the socket is ready; its write call waits.
        if (tlsPending) {
            const int rc = mosquitto_loop_read(client_, 1);
            if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) return Ended(rc);
        }
        const int rc = mosquitto_loop_write(client_, 1);
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) return Ended(rc);
    }
    if ((events & POLLNVAL) != 0) return Ended(MOSQ_ERR_NO_CONN);
    return Ended(mosquitto_loop_misc(client_));
}

void MqttConnection::SendQueued() {
    if (mosquitto_socket(client_) >= 0 && mosquitto_want_write(client_)) {
        mosquitto_loop_write(client_, 1);
    }
}

void MqttConnection::Wake() const {
    const std::uint64_t one = 1;
    if (write(wakeEvent_, &one, sizeof one) < 0) {
        // Full or gone: the wait ends at its time-out all the same.
    }
}

void MqttConnection::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
}

bool MqttConnection::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

bool MqttConnection::Pause(std::chrono::seconds pause) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, pause, [&] { return stopping_; });
}

std::chrono::seconds MqttRetryPause::After(bool wasUp) {
    if (wasUp) next_ = first_;
    const auto pause = next_;
    if (!wasUp) next_ = std::min(next_ * 2, longest_);
    return pause;
}

bool MqttIsTlsFailure(MqttResult end) {
    return end.rc == MOSQ_ERR_TLS || end.rc == MOSQ_ERR_TLS_HANDSHAKE ||
           (end.rc == MOSQ_ERR_ERRNO && end.error == EPROTO);
}

std::string MqttFailureText(MqttResult end) {
    return end.rc == MOSQ_ERR_ERRNO ? std::strerror(end.error) : mosquitto_strerror(end.rc);
}
