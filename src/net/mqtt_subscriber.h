// A subscriber to one MQTT broker, driven by a thread of its own: it
// connects, subscribes to its topic filters on every connect (the broker then
// sends what it keeps retained under them), hands each message on as it
// comes, and says why the broker is down: a refused connect, no answer, a
// refused login, a failed TLS handshake, a lost connection. It tries again
// after a pause that grows from 1 to 30 s. The socket is watched with poll(),
// not libmosquitto's select() loop, which breaks past descriptor 1023.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct MqttSubscription {
    bool tls = false;
    std::string host;  // a name, or an address (IPv6 without brackets)
    int port = 1883;
    std::string user;      // empty: no login
    std::string password;  // with user
    std::string caFile;    // tls: the CA to verify the broker by; the system's when empty
    std::vector<std::string> topics;  // filters, each at QoS 0
};

// Why the broker is down, as the host list shows it.
enum class MqttDown {
    Refused,       // nothing listens there
    Unreachable,   // no answer in time, no route, no such name
    LoginRefused,  // the broker refused the user or password, or a client without one
    TlsFailed,     // the handshake or the certificate's check failed
    Lost,          // the connection was up and ended
};

// Our own short text for each, for a host's line.
const char* MqttDownText(MqttDown why);

struct MqttSubscriberCallbacks {
    // Connected and subscribed: the retained messages follow.
    std::function<void()> up;
    // Each message; an empty payload is a retained message cleared.
    std::function<void(std::string_view topic, std::string_view payload)> message;
    // detail: what libmosquitto or the system said, for a log (no secret in it)
    std::function<void(MqttDown why, const std::string& detail)> down;
};

class MqttSubscriber {
  public:
    // Starts connecting in the background; the callbacks run on its thread.
    // Null with error when libmosquitto refuses the settings (a CA file it
    // cannot load, say).
    static std::unique_ptr<MqttSubscriber> Start(MqttSubscription subscription,
                                                 MqttSubscriberCallbacks callbacks,
                                                 std::string& error);
    // Disconnects and waits for the thread: no callback runs after it.
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    // More filters, at once while connected and on every connect after;
    // from any thread, a callback's too.
    void Subscribe(const std::vector<std::string>& topics);
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    struct Impl;

  private:
    explicit MqttSubscriber(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
