// The connection to the broker for --mqtt: each node's JSON, retained, QoS 1,
// at PREFIX/node/K, and PREFIX/status "online" while connected ("offline" as
// the last will). The network runs on libmosquitto's own thread, which
// reconnects with a growing pause; publishing only queues, so the reads never
// wait for the broker.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct MqttSettings {
    bool tls = false;
    std::string host;
    int port = 1883;
    std::string prefix;
    std::string user;      // empty: no login
    std::string password;  // read from the password file
    std::string caFile;    // for mqtts
};

// mqtt://HOST[:PORT]/PREFIX or mqtts://...; false with error for anything else.
bool ParseMqttUrl(const std::string& url, MqttSettings& settings, std::string& error);

// The password file's first line, refused when group or others may read the
// file. The error never holds any of its content.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error);

struct MqttClient;

struct MqttMessage {
    std::string topic;
    std::string payload;  // empty: clears the retained message
};

// Starts connecting in the background. Null with error when libmosquitto
// refuses the settings (a CA file it cannot load, say).
std::shared_ptr<MqttClient> StartMqtt(const MqttSettings& settings, std::string& error);

// True once after each (re)connect: the caller then publishes everything.
bool MqttTakeConnected(MqttClient& output);
// Set when the broker refused the login: the reason, else empty.
std::string MqttRefused(const MqttClient& output);
// Queues the messages; dropped while not connected (a reconnect republishes).
void MqttPublish(MqttClient& output, const std::vector<MqttMessage>& messages);
// Publishes "offline", waits a little for it to go out, and disconnects.
void StopMqtt(MqttClient& output);

std::string MqttNodeTopic(const MqttSettings& settings, unsigned k);
// PREFIX/status: "online" while connected, else "offline".
std::string MqttStatusTopic(const MqttSettings& settings);
