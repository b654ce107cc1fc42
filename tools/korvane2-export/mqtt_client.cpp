#include "mqtt_client.h"

#include <mosquitto.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/dos/private_file.h"

struct MqttClient {
    MqttSettings settings;
    mosquitto* client = nullptr;
    std::atomic<bool> connected{false};
    std::atomic<bool> freshConnection{false};
    std::atomic<int> lastAcknowledged{-1};
    std::mutex refusedMutex;
    std::string refused;
    ~MqttClient() {
        if (client != nullptr) mosquitto_destroy(client);
    }
};

namespace {

constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kFirstRetrySeconds = 1;
constexpr unsigned kLongestRetrySeconds = 16;
constexpr auto kOfflineWait = std::chrono::seconds(2);

void OnConnect(mosquitto* /*client*/, void* data, int rc) {
    auto* output = static_cast<MqttClient*>(data);
    if (rc == 0) {
        output->connected = true;
        output->freshConnection = true;
        return;
    }
    // 4: bad user name or password; 5: not authorised. Anything else is a
    // broker that may yet take us: keep trying.
    if (rc == 4 || rc == 5) {
        std::lock_guard lock(output->refusedMutex);
        output->refused = mosquitto_connack_string(rc);
    }
}

void OnDisconnect(mosquitto* /*client*/, void* data, int /*rc*/) {
    static_cast<MqttClient*>(data)->connected = false;
}

void OnPublish(mosquitto* /*client*/, void* data, int mid) {
    static_cast<MqttClient*>(data)->lastAcknowledged = mid;
}

bool Publish(MqttClient& output, const std::string& topic, const std::string& payload, int* mid) {
    return mosquitto_publish(output.client, mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.empty() ? nullptr : payload.data(), kQos,
                             true) == MOSQ_ERR_SUCCESS;
}

}  // namespace

bool ParseMqttUrl(const std::string& url, MqttSettings& settings, std::string& error) {
    const auto bad = [&](const std::string& why) {
        error = "--mqtt " + url + ": " + why;
        return false;
    };
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        rest = url.substr(7);
        settings.tls = false;
        settings.port = 1883;
    } else if (url.rfind("mqtts://", 0) == 0) {
        rest = url.substr(8);
        settings.tls = true;
        settings.port = 8883;
    } else {
        return bad("expected mqtt://HOST:PORT/PREFIX or mqtts://HOST:PORT/PREFIX");
    }
    const auto slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 >= rest.size()) {
        return bad("a topic prefix is needed after the host, as mqtt://HOST:PORT/bbs/host1");
    }
    std::string hostPort = rest.substr(0, slash);
    settings.prefix = rest.substr(slash + 1);
    while (!settings.prefix.empty() && settings.prefix.back() == '/') settings.prefix.pop_back();
    if (settings.prefix.empty() || settings.prefix.find_first_of("+#") != std::string::npos) {
        return bad("the topic prefix may not be empty or hold + or #");
    }
    if (hostPort.find('@') != std::string::npos) {
        return bad("give the user with --mqtt-user and the password with --mqtt-password-file");
    }
    // A port follows the last colon, unless that colon is inside a bare or
    // bracketed IPv6 address.
    const auto colon = hostPort.rfind(':');
    const auto bracket = hostPort.find(']');
    const bool hasPort = colon != std::string::npos &&
                         (hostPort.front() == '[' ? bracket != std::string::npos && colon > bracket
                                                  : hostPort.find(':') == colon);
    if (hasPort) {
        const std::string portText = hostPort.substr(colon + 1);
        unsigned port = 0;
        const auto r = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (r.ec != std::errc{} || r.ptr != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            return bad("the port must be a number from 1 to 65535");
        }
        settings.port = static_cast<int>(port);
        hostPort = hostPort.substr(0, colon);
    }
    if (hostPort.size() >= 2 && hostPort.front() == '[' && hostPort.back() == ']') {
        hostPort = hostPort.substr(1, hostPort.size() - 2);
    }
    if (hostPort.empty()) return bad("no host");
    settings.host = hostPort;
    return true;
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    PrivateFileLine file = ReadPrivateFirstLine(path);
    switch (file.problem) {
        case PrivateFileProblem::None:
            password = std::move(file.line);
            return true;
        case PrivateFileProblem::CannotOpen:
        case PrivateFileProblem::CannotRead:
            error = "--mqtt-password-file " + path + ": " + std::strerror(file.error);
            return false;
        case PrivateFileProblem::NotRegular:
            error = "--mqtt-password-file " + path + ": not a regular file";
            return false;
        case PrivateFileProblem::OthersCanRead:
            error = "--mqtt-password-file " + path +
                    ": refused, group or others can read it (chmod 600 it)";
            return false;
    }
    return false;
}

std::shared_ptr<MqttClient> StartMqtt(const MqttSettings& settings, std::string& error) {
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    auto output = std::make_shared<MqttClient>();
    output->settings = settings;
    output->client = mosquitto_new(nullptr, true, output.get());
    if (output->client == nullptr) {
        error = "--mqtt: cannot create an MQTT client: " + std::string(std::strerror(errno));
        return nullptr;
    }
    mosquitto_int_option(output->client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(output->client, OnConnect);
    mosquitto_disconnect_callback_set(output->client, OnDisconnect);
    mosquitto_publish_callback_set(output->client, OnPublish);
    mosquitto_reconnect_delay_set(output->client, kFirstRetrySeconds, kLongestRetrySeconds, true);
    const std::string statusTopic = MqttStatusTopic(settings);
    if (mosquitto_will_set(output->client, statusTopic.c_str(), 7, "offline", kQos, true) !=
        MOSQ_ERR_SUCCESS) {
        error = "--mqtt: the topic prefix is not a valid topic";
        return nullptr;
    }
    if (!settings.user.empty() &&
        mosquitto_username_pw_set(
            output->client, settings.user.c_str(),
            settings.password.empty() ? nullptr : settings.password.c_str()) != MOSQ_ERR_SUCCESS) {
        error = "--mqtt-user: not accepted";
        return nullptr;
    }
    if (settings.tls) {
        const int rc = mosquitto_tls_set(
            output->client, settings.caFile.empty() ? nullptr : settings.caFile.c_str(),
            settings.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "--mqtt-cafile " + settings.caFile + ": " + mosquitto_strerror(rc);
            return nullptr;
        }
    }
    // A broker that is not there yet is not an error: the loop keeps trying.
    mosquitto_connect_async(output->client, settings.host.c_str(), settings.port,
                            kKeepAliveSeconds);
    if (const int rc = mosquitto_loop_start(output->client); rc != MOSQ_ERR_SUCCESS) {
        error = "--mqtt: cannot start the MQTT thread: " + std::string(mosquitto_strerror(rc));
        return nullptr;
    }
    return output;
}

bool MqttTakeConnected(MqttClient& output) {
    return output.connected && output.freshConnection.exchange(false);
}

std::string MqttRefused(const MqttClient& output) {
    auto& o = const_cast<MqttClient&>(output);
    std::lock_guard lock(o.refusedMutex);
    return o.refused;
}

void MqttPublish(MqttClient& output, const std::vector<MqttMessage>& messages) {
    if (!output.connected) return;
    for (const MqttMessage& m : messages) Publish(output, m.topic, m.payload, nullptr);
}

void StopMqtt(MqttClient& output) {
    if (output.connected) {
        int mid = -1;
        if (Publish(output, MqttStatusTopic(output.settings), "offline", &mid)) {
            const auto deadline = std::chrono::steady_clock::now() + kOfflineWait;
            while (output.connected && output.lastAcknowledged != mid &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    mosquitto_disconnect(output.client);
    mosquitto_loop_stop(output.client, false);
}

std::string MqttNodeTopic(const MqttSettings& settings, unsigned k) {
    return settings.prefix + "/node/" + std::to_string(k);
}

std::string MqttStatusTopic(const MqttSettings& settings) {
    return settings.prefix + "/status";
}
