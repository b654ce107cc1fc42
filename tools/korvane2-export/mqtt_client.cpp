#include "mqtt_client.h"

#include <mosquitto.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "export_log.h"
#include "net/mqtt_connection.h"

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
    MqttConnection connection;
    std::thread network;

    std::atomic<bool> connected{false};
    std::atomic<bool> freshConnection{false};
    std::atomic<bool> reached{false};  // this connection got as far as a connect
    std::atomic<int> lastAcknowledged{-1};

    std::mutex mutex;  // guards what follows
    std::condition_variable ended;
    bool networkEnded = false;
    std::optional<MqttFault> fault;
    std::set<unsigned> retained;  // node numbers the broker holds for us
    bool retainedComplete = false;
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
    if (c->connected.exchange(false) && !c->connection.Stopping()) {
        ExportLog("--mqtt: lost the connection to " + c->where + " (reconnecting)");
    }
}

void OnPublish(mosquitto* /*client*/, void* data, int mid) {
    static_cast<MqttClient*>(data)->lastAcknowledged = mid;
}

void OnLog(mosquitto* /*client*/, void* data, int level, const char* text) {
    static_cast<MqttClient*>(data)->connection.KeepLogLine(level, text);
}

bool Publish(MqttClient& c, const std::string& topic, const std::string& payload, int* mid) {
    return mosquitto_publish(
               c.connection.client(), mid, topic.c_str(), static_cast<int>(payload.size()),
               payload.empty() ? nullptr : payload.data(), kQos, true) == MOSQ_ERR_SUCCESS;
}

// One connection from its attempt to its end.
MqttResult RunConnection(MqttClient& c, bool first) {
    MqttResult end =
        c.connection.Connect(first, c.settings.host, c.settings.port, kKeepAliveSeconds);
    while (end.rc == MOSQ_ERR_SUCCESS && !c.connection.Stopping()) {
        end = c.connection.RunTurn(c.settings.tls && !c.reached, kLoopMilliseconds);
    }
    // At a stop: what is queued (the disconnect) goes out if the socket takes
    // it now; the process does not wait for it.
    if (end.rc == MOSQ_ERR_SUCCESS) c.connection.SendQueued();
    return end;
}

void RunNetwork(MqttClient& c) {
    MqttRetryPause pause(kFirstRetry, kLongestRetry);
    bool said = false;    // the outage has been reported
    bool everUp = false;  // TLS has worked with this broker
    for (bool first = true; !c.connection.Stopping(); first = false) {
        const MqttResult end = RunConnection(c, first);
        if (c.connection.Stopping()) break;
        const bool wasUp = c.reached.exchange(false);
        everUp = everUp || wasUp;
        if (c.connected) OnDisconnect(c.connection.client(), &c, end.rc);
        // libmosquitto reports a TLS session's end like a failed handshake;
        // once TLS has worked, such an end is a broker that went away.
        if (!everUp && MqttIsTlsFailure(end)) {
            const std::string libraryError = c.connection.LibraryError();
            std::lock_guard lock(c.mutex);
            c.fault = MqttFault{false, libraryError.empty() ? MqttFailureText(end) : libraryError};
            break;
        }
        if (MqttFaulted(c)) break;  // the login was refused: no use trying again
        if (wasUp) {
            said = true;  // a new outage: its loss has been said
        } else if (!said) {
            ExportLog("--mqtt: cannot reach " + c.where + ": " + MqttFailureText(end) +
                      " (still trying)");
            said = true;
        }
        if (!c.connection.Pause(pause.After(wasUp))) break;
    }
    std::lock_guard lock(c.mutex);
    c.networkEnded = true;
    c.ended.notify_all();
}

}  // namespace

std::shared_ptr<MqttClient> StartMqtt(const MqttSettings& settings, std::string& error) {
    auto c = std::make_shared<MqttClient>();
    c->settings = settings;
    c->where =
        (settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host) +
        ":" + std::to_string(settings.port);
    if (!c->connection.Open(c.get(), error)) {
        error = "--mqtt: " + error;
        return nullptr;
    }
    mosquitto* client = c->connection.client();
    mosquitto_connect_callback_set(client, OnConnect);
    mosquitto_disconnect_callback_set(client, OnDisconnect);
    mosquitto_publish_callback_set(client, OnPublish);
    mosquitto_message_callback_set(client, OnMessage);
    mosquitto_log_callback_set(client, OnLog);
    const std::string statusTopic = MqttStatusTopic(settings);
    if (mosquitto_will_set(client, statusTopic.c_str(), 7, "offline", kQos, true) !=
        MOSQ_ERR_SUCCESS) {
        error = "--mqtt: the topic prefix is not a valid topic";
        return nullptr;
    }
    if (!c->connection.UseLogin(settings.user, settings.password)) {
        error = "--mqtt-user: not accepted";
        return nullptr;
    }
    if (settings.tls) {
        if (const std::string refused = c->connection.UseTls(settings.caFile); !refused.empty()) {
            error = "--mqtt-cafile " + settings.caFile + ": " + refused;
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
    c.connection.Wake();
}

void StopMqtt(MqttClient& c) {
    if (c.connected) {
        int mid = -1;
        if (Publish(c, MqttStatusTopic(c.settings), "offline", &mid)) {
            c.connection.Wake();
            const auto deadline = std::chrono::steady_clock::now() + kOfflineWait;
            while (c.connected && c.lastAcknowledged != mid &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    c.connection.Stop();
    mosquitto_disconnect(c.connection.client());
    c.connection.Wake();
    std::unique_lock lock(c.mutex);
    if (c.ended.wait_for(lock, kThreadEndWait, [&] { return c.networkEnded; })) {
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
