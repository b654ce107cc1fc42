#include "mqtt_client.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "export_log.h"

namespace {

constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{16};
// How long one turn of the network loop may wait: the bound on noticing a stop.
constexpr int kLoopMilliseconds = 250;
// At a stop: how long "offline" may take to be acknowledged, and how long the
// network thread may take to end (a name lookup cannot be cut short).
constexpr auto kOfflineWait = std::chrono::milliseconds(400);
constexpr auto kThreadEndWait = std::chrono::milliseconds(300);

}  // namespace

struct MqttClient : std::enable_shared_from_this<MqttClient> {
    MqttSettings settings;
    std::string where;  // HOST:PORT, for the log
    mosquitto* client = nullptr;
    std::thread network;
    // Cuts the network thread's wait short when something is queued or at a
    // stop; libmosquitto's own wake-up pair belongs to its select() loop.
    int wakeEvent = -1;

    std::atomic<bool> connected{false};
    std::atomic<bool> freshConnection{false};
    std::atomic<bool> reached{false};  // this connection got as far as a connect
    std::atomic<int> lastAcknowledged{-1};

    std::mutex mutex;  // guards what follows
    std::condition_variable wake;
    bool stopping = false;
    bool networkEnded = false;
    std::optional<MqttFault> fault;
    std::string lastLibraryError;  // libmosquitto's last error line (OpenSSL's reason)
    std::set<unsigned> retained;   // node numbers the broker holds for us
    bool retainedComplete = false;

    ~MqttClient() {
        if (client != nullptr) mosquitto_destroy(client);
        if (wakeEvent >= 0) close(wakeEvent);
    }
    void Wake() const {
        const std::uint64_t one = 1;
        if (write(wakeEvent, &one, sizeof one) < 0) {
            // Full or gone: the wait ends at its time-out all the same.
        }
    }
    bool Stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

namespace {

// PREFIX/node/K with K written as we write it; 0 for any other topic.
unsigned NodeOfTopic(const MqttSettings& settings, const char* topic) {
    const std::string head = settings.prefix + "/node/";
    if (std::strncmp(topic, head.c_str(), head.size()) != 0) return 0;
    const char* digits = topic + head.size();
    const char* end = digits + std::strlen(digits);
    unsigned k = 0;
    const auto r = std::from_chars(digits, end, k);
    if (r.ec != std::errc{} || r.ptr != end || digits[0] == '0' || k > 65535) return 0;
    return k;
}

void OnConnect(mosquitto* client, void* data, int rc) {
    auto* c = static_cast<MqttClient*>(data);
    if (rc != 0) {
        // 4: bad user name or password; 5: not authorised. Anything else is a
        // broker that may yet take us: keep trying.
        if (rc == 4 || rc == 5) {
            std::lock_guard lock(c->mutex);
            c->fault = MqttFault{true, mosquitto_connack_string(rc)};
        }
        return;
    }
    {
        std::lock_guard lock(c->mutex);
        c->retained.clear();
        c->retainedComplete = false;
    }
    // The broker sends what it keeps retained under the node topics right
    // after taking the subscription, and only then our own "online", which
    // it handles after it: that message closes the list.
    const std::string nodes = c->settings.prefix + "/node/+";
    const std::string status = MqttStatusTopic(c->settings);
    mosquitto_subscribe(client, nullptr, nodes.c_str(), 0);
    mosquitto_subscribe(client, nullptr, status.c_str(), 0);
    mosquitto_publish(client, nullptr, status.c_str(), 6, "online", kQos, true);
    c->connected = true;
    c->reached = true;
    c->freshConnection = true;
    ExportLog("--mqtt: connected to " + c->where + ", publishing every node");
}

void OnMessage(mosquitto* client, void* data, const mosquitto_message* message) {
    auto* c = static_cast<MqttClient*>(data);
    const std::string status = MqttStatusTopic(c->settings);
    if (!message->retain && status == message->topic && message->payloadlen == 6 &&
        std::memcmp(message->payload, "online", 6) == 0) {
        const std::string nodes = c->settings.prefix + "/node/+";
        mosquitto_unsubscribe(client, nullptr, nodes.c_str());
        mosquitto_unsubscribe(client, nullptr, status.c_str());
        std::lock_guard lock(c->mutex);
        c->retainedComplete = true;
        return;
    }
    // Only what the broker held from before; our own node messages come back
    // without the retain flag.
    if (!message->retain || message->payloadlen == 0) return;
    if (const unsigned k = NodeOfTopic(c->settings, message->topic)) {
        std::lock_guard lock(c->mutex);
        c->retained.insert(k);
    }
}

void OnDisconnect(mosquitto* /*client*/, void* data, int /*rc*/) {
    auto* c = static_cast<MqttClient*>(data);
    if (c->connected.exchange(false) && !c->Stopping()) {
        ExportLog("--mqtt: lost the connection to " + c->where + " (reconnecting)");
    }
}

void OnPublish(mosquitto* /*client*/, void* data, int mid) {
    static_cast<MqttClient*>(data)->lastAcknowledged = mid;
}

void OnLog(mosquitto* /*client*/, void* data, int level, const char* text) {
    if (level != MOSQ_LOG_ERR) return;
    auto* c = static_cast<MqttClient*>(data);
    // "OpenSSL Error[0]: error:...": the reason, without the counter.
    const char* reason = std::strstr(text, "]: ");
    std::lock_guard lock(c->mutex);
    c->lastLibraryError = reason != nullptr ? reason + 3 : text;
}

bool Publish(MqttClient& c, const std::string& topic, const std::string& payload, int* mid) {
    return mosquitto_publish(c.client, mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.empty() ? nullptr : payload.data(), kQos,
                             true) == MOSQ_ERR_SUCCESS;
}

// Whether a failed connection attempt was the TLS handshake: libmosquitto
// reports OpenSSL's refusal as a protocol error of the socket.
bool IsTlsFailure(int rc, int error) {
    return rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE ||
           (rc == MOSQ_ERR_ERRNO && error == EPROTO);
}

std::string FailureText(int rc, int error) {
    return rc == MOSQ_ERR_ERRNO ? std::strerror(error) : mosquitto_strerror(rc);
}

// Why a socket failed: its pending error, else what the last call on it saw.
int SocketError(int sock, int seen) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) return error;
    if (seen != 0 && seen != EAGAIN && seen != EWOULDBLOCK && seen != EINTR) return seen;
    return ECONNRESET;
}

// One turn of the connection: waits for the socket or a wake, then lets
// libmosquitto read, write and keep the connection alive. The socket is
// watched with poll(), not libmosquitto's select() loop, because a listener
// with thousands of clients puts it beyond FD_SETSIZE. MOSQ_ERR_SUCCESS while
// the connection goes on.
int RunTurn(MqttClient& c, bool tlsPending) {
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
            // Already drained: nothing to do.
        }
    }
    const short events = watched[0].revents;
    // An error or hang-up is for the read to find and report.
    if ((events & (POLLIN | POLLERR | POLLHUP)) != 0) {
        const int rc = mosquitto_loop_read(c.client, 1);
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(c.client) < 0) return rc;
        // libmosquitto takes a socket error in the TLS handshake for "try
        // again" and would spin on the dead socket until the keep-alive ends
        // it. One more step tells a peer that took the hello and hung up (a
        // broker without TLS: OpenSSL's error) from a refused connect; then
        // the connection ends here, with the socket's reason.
        if (tlsPending && (events & (POLLERR | POLLHUP)) != 0) {
            const int seen = errno;
            const int again = mosquitto_loop_read(c.client, 1);
            if (again != MOSQ_ERR_SUCCESS || mosquitto_socket(c.client) < 0) return again;
            errno = SocketError(sock, seen);
            return MOSQ_ERR_ERRNO;
        }
    }
    if ((events & POLLOUT) != 0) {
        // During the TLS handshake the library advances it from its read
        // call, whichever way the socket is ready; its write call waits.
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

// One connection from its attempt to its end. The rc and errno of the end.
std::pair<int, int> RunConnection(MqttClient& c, bool first) {
    int rc = first ? mosquitto_connect_async(c.client, c.settings.host.c_str(), c.settings.port,
                                             kKeepAliveSeconds)
                   : mosquitto_reconnect_async(c.client);
    int error = errno;
    while (rc == MOSQ_ERR_SUCCESS && !c.Stopping()) {
        rc = RunTurn(c, c.settings.tls && !c.reached);
        error = errno;
    }
    // At a stop: what is queued (the disconnect) goes out if the socket takes
    // it now; the process does not wait for it.
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_socket(c.client) >= 0 &&
        mosquitto_want_write(c.client)) {
        mosquitto_loop_write(c.client, 1);
    }
    return {rc, error};
}

// Waits for the pause before the next attempt; false when stopping.
bool Pause(MqttClient& c, std::chrono::seconds pause) {
    std::unique_lock lock(c.mutex);
    return !c.wake.wait_for(lock, pause, [&] { return c.stopping; });
}

void RunNetwork(MqttClient& c) {
    auto pause = kFirstRetry;
    bool said = false;    // the outage has been reported
    bool everUp = false;  // TLS has worked with this broker
    for (bool first = true; !c.Stopping(); first = false) {
        const auto [rc, error] = RunConnection(c, first);
        if (c.Stopping()) break;
        const bool wasUp = c.reached.exchange(false);
        everUp = everUp || wasUp;
        if (c.connected) OnDisconnect(c.client, &c, rc);
        // libmosquitto reports a TLS session's end like a failed handshake;
        // once TLS has worked, such an end is a broker that went away.
        if (!everUp && IsTlsFailure(rc, error)) {
            std::lock_guard lock(c.mutex);
            c.fault = MqttFault{
                false, c.lastLibraryError.empty() ? FailureText(rc, error) : c.lastLibraryError};
            break;
        }
        if (MqttFaulted(c)) break;  // the login was refused: no use trying again
        if (wasUp) {
            pause = kFirstRetry;  // a new outage: its loss has been said
            said = true;
        } else if (!said) {
            ExportLog("--mqtt: cannot reach " + c.where + ": " + FailureText(rc, error) +
                      " (still trying)");
            said = true;
        }
        if (!Pause(c, pause)) break;
        if (!wasUp) pause = std::min(pause * 2, kLongestRetry);
    }
    std::lock_guard lock(c.mutex);
    c.networkEnded = true;
    c.wake.notify_all();
}

}  // namespace

std::shared_ptr<MqttClient> StartMqtt(const MqttSettings& settings, std::string& error) {
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    auto c = std::make_shared<MqttClient>();
    c->settings = settings;
    c->where =
        (settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host) +
        ":" + std::to_string(settings.port);
    c->client = mosquitto_new(nullptr, true, c.get());
    if (c->client == nullptr) {
        error = "--mqtt: cannot create an MQTT client: " + std::string(std::strerror(errno));
        return nullptr;
    }
    c->wakeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (c->wakeEvent < 0) {
        error = "--mqtt: cannot create the network thread's wake-up: " +
                std::string(std::strerror(errno));
        return nullptr;
    }
    mosquitto_threaded_set(c->client, true);
    mosquitto_int_option(c->client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(c->client, OnConnect);
    mosquitto_disconnect_callback_set(c->client, OnDisconnect);
    mosquitto_publish_callback_set(c->client, OnPublish);
    mosquitto_message_callback_set(c->client, OnMessage);
    mosquitto_log_callback_set(c->client, OnLog);
    const std::string statusTopic = MqttStatusTopic(settings);
    if (mosquitto_will_set(c->client, statusTopic.c_str(), 7, "offline", kQos, true) !=
        MOSQ_ERR_SUCCESS) {
        error = "--mqtt: the topic prefix is not a valid topic";
        return nullptr;
    }
    if (!settings.user.empty() &&
        mosquitto_username_pw_set(
            c->client, settings.user.c_str(),
            settings.password.empty() ? nullptr : settings.password.c_str()) != MOSQ_ERR_SUCCESS) {
        error = "--mqtt-user: not accepted";
        return nullptr;
    }
    if (settings.tls) {
        const int rc = mosquitto_tls_set(
            c->client, settings.caFile.empty() ? nullptr : settings.caFile.c_str(),
            settings.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "--mqtt-cafile " + settings.caFile + ": " + mosquitto_strerror(rc);
            return nullptr;
        }
    }
    // A broker that is not there yet is not an error: the thread keeps trying.
    c->network = std::thread(RunNetwork, std::ref(*c));
    return c;
}

bool MqttTakeConnected(MqttClient& c) {
    return c.connected && c.freshConnection.exchange(false);
}

std::optional<std::set<unsigned>> MqttTakeRetainedNodes(MqttClient& c) {
    std::lock_guard lock(c.mutex);
    if (!c.retainedComplete) return std::nullopt;
    c.retainedComplete = false;
    return std::move(c.retained);
}

bool MqttHasNews(const MqttClient& client, bool retainedWanted) {
    auto& c = const_cast<MqttClient&>(client);
    if (c.connected && c.freshConnection.load()) return true;
    std::lock_guard lock(c.mutex);
    return c.fault.has_value() || (retainedWanted && c.retainedComplete);
}

std::optional<MqttFault> MqttFaulted(const MqttClient& client) {
    auto& c = const_cast<MqttClient&>(client);
    std::lock_guard lock(c.mutex);
    return c.fault;
}

void MqttPublish(MqttClient& c, const std::vector<MqttMessage>& messages) {
    if (!c.connected) return;
    for (const MqttMessage& m : messages) Publish(c, m.topic, m.payload, nullptr);
    c.Wake();
}

void StopMqtt(MqttClient& c) {
    if (c.connected) {
        int mid = -1;
        if (Publish(c, MqttStatusTopic(c.settings), "offline", &mid)) {
            c.Wake();
            const auto deadline = std::chrono::steady_clock::now() + kOfflineWait;
            while (c.connected && c.lastAcknowledged != mid &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    std::unique_lock lock(c.mutex);
    c.stopping = true;
    c.wake.notify_all();
    lock.unlock();
    mosquitto_disconnect(c.client);
    c.Wake();
    lock.lock();
    if (c.wake.wait_for(lock, kThreadEndWait, [&] { return c.networkEnded; })) {
        lock.unlock();
        c.network.join();
        return;
    }
    // Still in a name lookup or a connect: the process ends without it. The
    // client stays alive for the thread, which owns it from here.
    lock.unlock();
    c.network.detach();
    static auto* abandoned = new std::vector<std::shared_ptr<MqttClient>>();  // never freed
    abandoned->push_back(c.shared_from_this());
}

std::string MqttNodeTopic(const MqttSettings& settings, unsigned k) {
    return settings.prefix + "/node/" + std::to_string(k);
}

std::string MqttStatusTopic(const MqttSettings& settings) {
    return settings.prefix + "/status";
}

std::string MqttSummaryTopic(const MqttSettings& settings) {
    return settings.prefix + "/summary";
}
