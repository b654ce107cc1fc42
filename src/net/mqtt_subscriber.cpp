#include "net/mqtt_subscriber.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// What the hub follows is retained state, sent again in full on every
// connect, so nothing needs acknowledging; and a broker queues at most
// max_queued_messages (1000 by default) QoS 1 messages for a client, which a
// thousand hosts' retained summaries and states would overflow.
constexpr int kQos = 0;
constexpr int kKeepAliveSeconds = 30;
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{30};
// A connect that has had no answer by then is given up as unreachable: the
// kernel's own time-out for a dropped SYN is minutes.
constexpr std::chrono::seconds kConnectWait{10};
// How long one turn of the network loop may wait when nothing wakes it.
constexpr int kLoopMilliseconds = 1000;

}  // namespace

const char* MqttDownText(MqttDown why) {
    switch (why) {
        case MqttDown::Refused:
            return "broker refused the connection";
        case MqttDown::Unreachable:
            return "broker unreachable";
        case MqttDown::LoginRefused:
            return "broker refused the login";
        case MqttDown::TlsFailed:
            return "broker: TLS failed";
        case MqttDown::Lost:
            return "broker connection lost";
    }
    return "broker down";
}

struct MqttSubscriber::Impl {
    MqttSubscription subscription;
    MqttSubscriberCallbacks callbacks;
    mosquitto* client = nullptr;
    int wakeEvent = -1;
    std::thread network;

    // Of the connection in progress, on the network thread only.
    bool up = false;           // the broker took the connect
    int refusedCode = 0;       // the CONNACK's refusal
    int socketError = 0;       // the socket's pending error when it failed
    std::string libraryError;  // libmosquitto's last error line (OpenSSL's reason)

    // Guards subscription.topics, which Subscribe adds to, and connected:
    // whether this connection's filters were subscribed to.
    std::mutex topicsMutex;
    bool connected = false;

    std::mutex mutex;  // guards stopping
    std::condition_variable wake;
    bool stopping = false;

    ~Impl() {
        if (client != nullptr) mosquitto_destroy(client);
        if (wakeEvent >= 0) close(wakeEvent);
    }
    bool Stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }
    void Wake() const {
        const std::uint64_t one = 1;
        if (write(wakeEvent, &one, sizeof one) < 0) {
            // Full: the wait ends all the same.
        }
    }
};

namespace {

using Impl = MqttSubscriber::Impl;

void OnConnect(mosquitto* client, void* data, int rc) {
    auto* c = static_cast<Impl*>(data);
    if (rc != 0) {
        c->refusedCode = rc;
        return;
    }
    c->up = true;
    {
        std::lock_guard lock(c->topicsMutex);
        for (const std::string& topic : c->subscription.topics) {
            mosquitto_subscribe(client, nullptr, topic.c_str(), kQos);
        }
        c->connected = true;
    }
    if (c->callbacks.up) c->callbacks.up();
}

void OnMessage(mosquitto* /*client*/, void* data, const mosquitto_message* message) {
    auto* c = static_cast<Impl*>(data);
    if (!c->callbacks.message || message->topic == nullptr) return;
    const std::string_view payload(
        static_cast<const char*>(message->payload),
        message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen) : 0);
    c->callbacks.message(message->topic, message->payloadlen > 0 ? payload : std::string_view());
}

void OnLog(mosquitto* /*client*/, void* data, int level, const char* text) {
    if (level != MOSQ_LOG_ERR) return;
    // "OpenSSL Error[0]: error:...": the reason, without the counter.
    const char* reason = std::strstr(text, "]: ");
    static_cast<Impl*>(data)->libraryError = reason != nullptr ? reason + 3 : text;
}

// Whether a failed attempt was the TLS handshake: libmosquitto reports
// OpenSSL's refusal as a protocol error of the socket.
bool IsTlsFailure(int rc, int error) {
    return rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE ||
           (rc == MOSQ_ERR_ERRNO && error == EPROTO);
}

std::string FailureText(int rc, int error) {
    return rc == MOSQ_ERR_ERRNO ? std::strerror(error) : mosquitto_strerror(rc);
}

// One turn of the connection: waits for the socket or a wake, then lets
// libmosquitto read, write and keep the connection alive. MOSQ_ERR_SUCCESS
// while the connection goes on.
int RunTurn(Impl& c, bool tlsPending) {
    const int sock = mosquitto_socket(c.client);
    if (sock < 0) return MOSQ_ERR_NO_CONN;
    pollfd watched[2] = {
        {sock, static_cast<short>(POLLIN | (mosquitto_want_write(c.client) ? POLLOUT : 0)), 0},
        {c.wakeEvent, POLLIN, 0}};
    if (poll(watched, 2, kLoopMilliseconds) < 0) {
        return errno == EINTR ? MOSQ_ERR_SUCCESS : MOSQ_ERR_ERRNO;
    }
    if ((watched[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        if (read(c.wakeEvent, &count, sizeof count) < 0) {
            // Already drained.
        }
    }
    const short events = watched[0].revents;
    if ((events & (POLLERR | POLLHUP)) != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
            c.socketError = error;
        }
    }
    if ((events & (POLLIN | POLLERR | POLLHUP)) != 0) {
        const int rc = mosquitto_loop_read(c.client, 1);
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(c.client) < 0) return rc;
        // libmosquitto takes a socket error in the TLS handshake for "try
        // again" and would spin on the dead socket; the connection ends here.
        if (tlsPending && (events & (POLLERR | POLLHUP)) != 0) {
            const int again = mosquitto_loop_read(c.client, 1);
            if (again != MOSQ_ERR_SUCCESS || mosquitto_socket(c.client) < 0) return again;
            errno = c.socketError != 0 ? c.socketError : ECONNRESET;
            return MOSQ_ERR_ERRNO;
        }
    }
    if ((events & POLLOUT) != 0) {
        // During the TLS handshake the library advances it from its read
        // call, whichever way the socket is ready.
        if (tlsPending) {
            const int rc = mosquitto_loop_read(c.client, 1);
            if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(c.client) < 0) return rc;
        }
        const int rc = mosquitto_loop_write(c.client, 1);
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(c.client) < 0) return rc;
    }
    if ((events & POLLNVAL) != 0) return MOSQ_ERR_NO_CONN;
    return mosquitto_loop_misc(c.client);
}

struct Ending {
    MqttDown why = MqttDown::Unreachable;
    std::string detail;
};

// Why an attempt, or a connection, ended.
Ending Classify(const Impl& c, int rc, int error, bool timedOut) {
    // 4: bad user name or password; 5: not authorised, which is what
    // mosquitto answers a wrong password with.
    if (c.refusedCode == 4 || c.refusedCode == 5) {
        return {MqttDown::LoginRefused, mosquitto_connack_string(c.refusedCode)};
    }
    if (c.refusedCode != 0) return {MqttDown::Unreachable, mosquitto_connack_string(c.refusedCode)};
    if (c.up) return {MqttDown::Lost, FailureText(rc, error)};
    if (timedOut) return {MqttDown::Unreachable, "no answer to the connect"};
    const int socketError = c.socketError != 0 ? c.socketError : rc == MOSQ_ERR_ERRNO ? error : 0;
    if (socketError == ECONNREFUSED) return {MqttDown::Refused, std::strerror(ECONNREFUSED)};
    if (c.subscription.tls && (IsTlsFailure(rc, error) || !c.libraryError.empty())) {
        return {MqttDown::TlsFailed,
                c.libraryError.empty() ? FailureText(rc, error) : c.libraryError};
    }
    return {MqttDown::Unreachable, FailureText(rc, error)};
}

// One connection from its attempt to its end.
Ending RunConnection(Impl& c, bool first) {
    c.up = false;
    c.refusedCode = 0;
    c.socketError = 0;
    c.libraryError.clear();
    int rc = first ? mosquitto_connect_async(c.client, c.subscription.host.c_str(),
                                             c.subscription.port, kKeepAliveSeconds)
                   : mosquitto_reconnect_async(c.client);
    int error = errno;
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    bool timedOut = false;
    while (rc == MOSQ_ERR_SUCCESS && !c.Stopping()) {
        if (!c.up && c.refusedCode == 0 && std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            break;
        }
        rc = RunTurn(c, c.subscription.tls && !c.up);
        error = errno;
    }
    {
        std::lock_guard lock(c.topicsMutex);
        c.connected = false;
    }
    // Ends a connection that is still open (a refused login, the time-out),
    // so that the next attempt starts afresh.
    mosquitto_disconnect(c.client);
    if (c.up && mosquitto_socket(c.client) >= 0 && mosquitto_want_write(c.client)) {
        mosquitto_loop_write(c.client, 1);
    }
    return Classify(c, rc, error, timedOut);
}

void RunNetwork(Impl& c) {
    auto pause = kFirstRetry;
    for (bool first = true; !c.Stopping(); first = false) {
        const Ending end = RunConnection(c, first);
        if (c.Stopping()) break;
        if (c.callbacks.down) c.callbacks.down(end.why, end.detail);
        if (end.why == MqttDown::Lost) pause = kFirstRetry;
        std::unique_lock lock(c.mutex);
        if (c.wake.wait_for(lock, pause, [&] { return c.stopping; })) break;
        lock.unlock();
        if (end.why != MqttDown::Lost) pause = std::min(pause * 2, kLongestRetry);
    }
}

}  // namespace

std::unique_ptr<MqttSubscriber> MqttSubscriber::Start(MqttSubscription subscription,
                                                      MqttSubscriberCallbacks callbacks,
                                                      std::string& error) {
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    auto c = std::make_unique<Impl>();
    c->subscription = std::move(subscription);
    c->callbacks = std::move(callbacks);
    c->client = mosquitto_new(nullptr, true, c.get());
    if (c->client == nullptr) {
        error = "cannot create an MQTT client: " + std::string(std::strerror(errno));
        return nullptr;
    }
    c->wakeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (c->wakeEvent < 0) {
        error = "cannot create the MQTT thread's wake-up: " + std::string(std::strerror(errno));
        return nullptr;
    }
    mosquitto_threaded_set(c->client, true);
    mosquitto_int_option(c->client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(c->client, OnConnect);
    mosquitto_message_callback_set(c->client, OnMessage);
    mosquitto_log_callback_set(c->client, OnLog);
    const MqttSubscription& s = c->subscription;
    if (!s.user.empty() &&
        mosquitto_username_pw_set(c->client, s.user.c_str(),
                                  s.password.empty() ? nullptr : s.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        error = "the broker's user is not accepted";
        return nullptr;
    }
    if (s.tls) {
        const int rc = mosquitto_tls_set(c->client, s.caFile.empty() ? nullptr : s.caFile.c_str(),
                                         s.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr,
                                         nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "ca_file " + s.caFile + ": " + mosquitto_strerror(rc);
            return nullptr;
        }
    }
    Impl& impl = *c;
    auto subscriber = std::unique_ptr<MqttSubscriber>(new MqttSubscriber(std::move(c)));
    impl.network = std::thread(RunNetwork, std::ref(impl));
    return subscriber;
}

MqttSubscriber::MqttSubscriber(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

void MqttSubscriber::Subscribe(const std::vector<std::string>& topics) {
    std::lock_guard lock(impl_->topicsMutex);
    for (const std::string& topic : topics) {
        impl_->subscription.topics.push_back(topic);
        // A connection that ends meanwhile takes them all at its next connect.
        if (impl_->connected) mosquitto_subscribe(impl_->client, nullptr, topic.c_str(), kQos);
    }
    // The loop's next turn sends them, not a second later.
    impl_->Wake();
}

MqttSubscriber::~MqttSubscriber() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->Wake();
    if (impl_->network.joinable()) impl_->network.join();
}
