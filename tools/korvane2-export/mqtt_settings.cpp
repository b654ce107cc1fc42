/*
 * Checks and takes apart the broker URL, and fetches the password from its file. ParseMqttUrl cuts
 * the text in order: scheme, then prefix at the first slash, then port, then the brackets of an
 * IPv6 address, each step working on what the one before left. Both public functions return false
 * with a message naming the option, and settings may be partly filled after a failed parse.
 */
#include "mqtt_settings.h"

#include <mosquitto.h>

#include <charconv>
#include <cstring>

#include "platform/dos/private_file.h"

namespace {

// Whether text holds a control character: C0, DEL, or C1 as UTF-8.
bool HasControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, and the test
        // below 0x20 would take them for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xc2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if (c < 0x20 || c == 0x7f || c1) return true;
    }
    return false;
}

bool IsUtf8(const std::string& text) {
    // The length goes over as an int; both callers test the size first, so the cast cannot
    // overflow.
    return mosquitto_validate_utf8(text.data(), static_cast<int>(text.size())) == MOSQ_ERR_SUCCESS;
}

// The URL as a message may show it: a long one, or one with control
// characters or bytes that are not UTF-8, would flood or garble the log, so
// it is left out.
std::string Shown(const std::string& url) {
    constexpr std::size_t kLongestShown = 200;
    const bool plain = url.size() <= kLongestShown && !HasControl(url) && IsUtf8(url);
    return plain ? "--mqtt " + url : "--mqtt";
}

// Why a broker would not take prefix as the start of our topics; empty when
// it would.
std::string PrefixProblem(const std::string& prefix) {
    // Must come first, since front() below needs at least one character.
    if (prefix.empty()) return "the topic prefix may not be empty";
    if (prefix.find_first_of("+#") != std::string::npos) {
        return "the topic prefix may not hold the wildcards + or #";
    }
    if (prefix.front() == '$') {
        return "the topic prefix may not start with $ (the broker keeps $SYS and other $ topics "
               "to itself)";
    }
    if (prefix.size() > kMqttLongestPrefix) {
        return "the topic prefix is " + std::to_string(prefix.size()) + " bytes long; at most " +
               std::to_string(kMqttLongestPrefix) + " leave room for a topic";
    }
    if (HasControl(prefix)) return "the topic prefix may not hold a control character";
    if (!IsUtf8(prefix)) return "the topic prefix is not UTF-8";
    return {};
}

}  // namespace

bool ParseMqttUrl(const std::string& url, MqttSettings& settings, std::string& error) {
    const auto bad = [&](const std::string& why) {
        error = Shown(url) + ": " + why;
        return false;
    };
    std::string rest;
    // rfind from position 0 is a starts-with test. The port set here is the scheme's default,
    // which a port in the URL replaces further down.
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
    // Trailing slashes go, so that bbs/host1/ and bbs/host1 give the same topics. A prefix of
    // slashes alone becomes empty and is refused by PrefixProblem.
    settings.prefix = rest.substr(slash + 1);
    while (!settings.prefix.empty() && settings.prefix.back() == '/') settings.prefix.pop_back();
    if (const std::string problem = PrefixProblem(settings.prefix); !problem.empty()) {
        return bad(problem);
    }
    if (hostPort.find('@') != std::string::npos) {
        return bad("give the user with --mqtt-user and the password with --mqtt-password-file");
    }
    // A port follows the last colon, unless that colon is inside a bare or
    // bracketed IPv6 address.
    const auto colon = hostPort.rfind(':');
    const auto bracket = hostPort.find(']');
    // In [::1]:1884 the last colon lies behind the bracket, so a port follows; in [::1] it lies
    // before it. A bare ::1 has two colons, first and last differ, and the whole is the host. An
    // empty hostPort has no colon, so front() is not reached.
    const bool hasPort = colon != std::string::npos &&
                         (hostPort.front() == '[' ? bracket != std::string::npos && colon > bracket
                                                  : hostPort.find(':') == colon);
    if (hasPort) {
        const std::string portText = hostPort.substr(colon + 1);
        unsigned port = 0;
        const auto r = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars stops at the first non-digit, so the end pointer must be compared too: 1884x
        // would otherwise pass as 1884. An empty text or a number too large for unsigned sets ec.
        if (r.ec != std::errc{} || r.ptr != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            return bad("the port must be a number from 1 to 65535");
        }
        settings.port = static_cast<int>(port);
        hostPort = hostPort.substr(0, colon);
    }
    // Comes after the port is cut off, as only then does [::1]:1884 end in a bracket; host gets
    // the bare ::1.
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
            // The one case that writes password; the others leave it as it was.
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
