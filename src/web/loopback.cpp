/*
 * Decides whether an address is loopback from its numeric form alone, with no name lookup. The
 * text version parses into a sockaddr_storage and leaves the decision to the other one, so both
 * follow the same rule.
 */
#include "web/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

bool IsLoopbackAddress(const std::string& address) {
    std::string text = address;
    // Takes the bracketed form of an IPv6 address: [::1] is parsed as ::1.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    sockaddr_storage parsed{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&parsed);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&parsed);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        parsed.ss_family = AF_INET;
    } else if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        parsed.ss_family = AF_INET6;
    } else {
        return false;
    }
    return IsLoopbackAddress(parsed);
}

bool IsLoopbackAddress(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return true;
        // A mapped address keeps its IPv4 octets in bytes 12 to 15, so byte 12 is the first one.
        return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}
