// What --mqtt and its companions say: the broker, the topic prefix, the login.
#pragma once

#include <cstddef>
#include <string>

struct MqttSettings {
    bool tls = false;
    std::string host;
    int port = 1883;
    std::string prefix;
    std::string user;      // empty: no login
    std::string password;  // read from the password file
    std::string caFile;    // for mqtts
};

// The longest prefix that leaves room for PREFIX/node/65535 in a topic.
inline constexpr std::size_t kMqttLongestPrefix = 65535 - 11;

// mqtt://HOST[:PORT]/PREFIX or mqtts://...; false with error for anything
// else, and for a prefix no broker would take as ours: empty, with a wildcard,
// a control character or bytes that are not UTF-8, starting with $ (the
// broker's own $SYS), or too long.
bool ParseMqttUrl(const std::string& url, MqttSettings& settings, std::string& error);

// The password file's first line, refused when group or others may read the
// file. The error never holds any of its content.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error);
