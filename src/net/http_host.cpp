/*
 * Decides whether the text of a Host header names this listener. HostNamesListener has SplitHost
 * cut the text into name and port, refuses it when malformed, then tries the listener's address,
 * localhost and the operator's names in turn. The parts are views into the caller's text, so
 * nothing is copied.
 */
#include "net/http_host.h"

#include <charconv>

namespace {

// Folds A to Z only, whatever the locale; other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Splits "name", "name:port", "[v6]" or "[v6]:port". False when malformed.
bool SplitHost(std::string_view host, std::string_view& name, bool& bracketed, bool& hasPort,
               unsigned& port) {
    std::string_view rest;
    bracketed = !host.empty() && host.front() == '[';
    if (bracketed) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(1, close - 1);
        rest = host.substr(close + 1);
    } else {
        // An IPv6 address without brackets fails: "::1" has an empty name, and "fe80::1" leaves
        // ":1" where the port's digits should be.
        const std::size_t colon = host.find(':');
        name = host.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    }
    if (name.empty()) return false;
    hasPort = !rest.empty();
    if (!hasPort) return true;
    if (rest.front() != ':' || rest.size() < 2) return false;
    rest.remove_prefix(1);
    // The whole rest must be digits, so "80x" fails, as does 70000.
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), port);
    return result.ec == std::errc{} && result.ptr == rest.data() + rest.size() && port <= 65535;
}

}  // namespace

bool HostNamesListener(std::string_view host, const ListenerNames& listener) {
    std::string_view name;
    bool bracketed = false;
    bool hasPort = false;
    unsigned port = 0;
    if (!SplitHost(host, name, bracketed, hasPort, port)) return false;
    const bool v6 = listener.address.find(':') != std::string::npos;
    const bool ownPort = !hasPort || port == listener.port;
    if (bracketed == v6 && ownPort && EqualNoCase(name, listener.address)) return true;
    if (!bracketed && ownPort && listener.loopback && EqualNoCase(name, "localhost")) return true;
    if (bracketed) return false;
    // The port is not compared here, though SplitHost has already refused a malformed one.
    for (const std::string& given : listener.names) {
        if (EqualNoCase(name, given)) return true;
    }
    return false;
}
