// The connection to the broker for --mqtt: each node's JSON, retained, QoS 1,
// at PREFIX/node/K, the host's summary at PREFIX/summary, and PREFIX/status "online" while
// connected ("offline" as the last will). A thread of its own connects from the start and again
// whenever the connection is lost, with a pause that grows from 1 to 16
// seconds, and says each connect and each loss once; publishing only queues,
// so the reads never wait for the broker.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mqtt_settings.h"

struct MqttClient;

struct MqttMessage {
    std::string topic;
    std::string payload;  // empty: clears the retained message
};

// Starts connecting in the background. Null with error when libmosquitto
// refuses the settings (a CA file it cannot load, say).
std::shared_ptr<MqttClient> StartMqtt(const MqttSettings& settings, std::string& error);

// True once after each connect: the caller then publishes everything.
bool MqttTakeConnected(MqttClient& client);
// After a connect, once the broker has sent what it keeps retained under
// PREFIX/node/: those node numbers. Empty until then, and once taken.
std::optional<std::set<unsigned>> MqttTakeRetainedNodes(MqttClient& client);
// Something for the caller's next pass: a connect not yet taken, a fault,
// or (with retainedWanted) the broker's retained nodes complete.
bool MqttHasNews(const MqttClient& client, bool retainedWanted);
// Why the connection cannot work, empty while it may: the broker refused the
// login, or the TLS handshake failed (a broker without TLS, say).
struct MqttFault {
    bool refused = false;  // the login; else the TLS handshake
    std::string reason;
};
std::optional<MqttFault> MqttFaulted(const MqttClient& client);
// Queues the messages; dropped while not connected (a reconnect republishes).
void MqttPublish(MqttClient& client, const std::vector<MqttMessage>& messages);
// Publishes "offline", waits a little for it to go out, and disconnects.
void StopMqtt(MqttClient& client);

std::string MqttNodeTopic(const MqttSettings& settings, unsigned k);
// PREFIX/status: "online" while connected, else "offline".
std::string MqttStatusTopic(const MqttSettings& settings);
// PREFIX/summary: the host's summary, retained.
std::string MqttSummaryTopic(const MqttSettings& settings);
