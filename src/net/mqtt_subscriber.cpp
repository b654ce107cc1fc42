#include "net/mqtt_subscriber.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "net/mqtt_connection.h"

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
    MqttConnection connection;
    std::thread network;

    // Of the connection in progress, on the network thread only.
    bool up = false;      // the broker took the connect
    int refusedCode = 0;  // the CONNACK's refusal

    // Guards subscription.topics, which Subscribe adds to, and connected:
    // whether this connection's filters were subscribed to.
    std::mutex topicsMutex;
    bool connected = false;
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
    static_cast<Impl*>(data)->connection.KeepLogLine(level, text);
}

struct Ending {
    MqttDown why = MqttDown::Unreachable;
    std::string detail;
};

// Why an attempt, or a connection, ended.
Ending Classify(const Impl& c, MqttResult end, bool timedOut) {
    // 4: bad user name or password; 5: not authorised, which is what
    // mosquitto answers a wrong password with.
    if (c.refusedCode == 4 || c.refusedCode == 5) {
        return {MqttDown::LoginRefused, mosquitto_connack_string(c.refusedCode)};
    }
    if (c.refusedCode != 0) return {MqttDown::Unreachable, mosquitto_connack_string(c.refusedCode)};
    if (c.up) return {MqttDown::Lost, MqttFailureText(end)};
    if (timedOut) return {MqttDown::Unreachable, "no answer to the connect"};
    int socketError = c.connection.SocketError();
    if (socketError == 0 && end.rc == MOSQ_ERR_ERRNO) socketError = end.error;
    if (socketError == ECONNREFUSED) return {MqttDown::Refused, std::strerror(ECONNREFUSED)};
    const std::string libraryError = c.connection.LibraryError();
    if (c.subscription.tls && (MqttIsTlsFailure(end) || !libraryError.empty())) {
        return {MqttDown::TlsFailed, libraryError.empty() ? MqttFailureText(end) : libraryError};
    }
    return {MqttDown::Unreachable, MqttFailureText(end)};
}

// One connection from its attempt to its end.
Ending RunConnection(Impl& c, bool first) {
    c.up = false;
    c.refusedCode = 0;
    MqttResult end =
        c.connection.Connect(first, c.subscription.host, c.subscription.port, kKeepAliveSeconds);
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    bool timedOut = false;
    while (end.rc == MOSQ_ERR_SUCCESS && !c.connection.Stopping()) {
        if (!c.up && c.refusedCode == 0 && std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            break;
        }
        end = c.connection.RunTurn(c.subscription.tls && !c.up, kLoopMilliseconds);
    }
    {
        std::lock_guard lock(c.topicsMutex);
        c.connected = false;
    }
    // Ends a connection that is still open (a refused login, the time-out),
    // so that the next attempt starts afresh.
    mosquitto_disconnect(c.connection.client());
    if (c.up) c.connection.SendQueued();
    return Classify(c, end, timedOut);
}

void RunNetwork(Impl& c) {
    MqttRetryPause pause(kFirstRetry, kLongestRetry);
    for (bool first = true; !c.connection.Stopping(); first = false) {
        const Ending end = RunConnection(c, first);
        if (c.connection.Stopping()) break;
        if (c.callbacks.down) c.callbacks.down(end.why, end.detail);
        if (!c.connection.Pause(pause.After(end.why == MqttDown::Lost))) break;
    }
}

}  // namespace

std::unique_ptr<MqttSubscriber> MqttSubscriber::Start(MqttSubscription subscription,
                                                      MqttSubscriberCallbacks callbacks,
                                                      std::string& error) {
    auto c = std::make_unique<Impl>();
    c->subscription = std::move(subscription);
    c->callbacks = std::move(callbacks);
    if (!c->connection.Open(c.get(), error)) return nullptr;
    mosquitto* client = c->connection.client();
    mosquitto_connect_callback_set(client, OnConnect);
    mosquitto_message_callback_set(client, OnMessage);
    mosquitto_log_callback_set(client, OnLog);
    const MqttSubscription& s = c->subscription;
    if (!c->connection.UseLogin(s.user, s.password)) {
        error = "the broker's user is not accepted";
        return nullptr;
    }
    if (s.tls) {
        if (const std::string refused = c->connection.UseTls(s.caFile); !refused.empty()) {
            error = "ca_file " + s.caFile + ": " + refused;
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
        if (impl_->connected) {
            mosquitto_subscribe(impl_->connection.client(), nullptr, topic.c_str(), kQos);
        }
    }
    // The loop's next turn sends them, not a second later.
    impl_->connection.Wake();
}

MqttSubscriber::~MqttSubscriber() {
    impl_->connection.Stop();
    impl_->connection.Wake();
    if (impl_->network.joinable()) impl_->network.join();
}
