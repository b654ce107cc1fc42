/*
 * Tells loopback clients from others and counts open connections per address, keyed by the
 * address's numeric text without its port. MayConnect only looks and reserves nothing; Opened
 * raises the count, and Closed needs the same address to lower it. One mutex guards the counts.
 */
#include "net/http_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

bool IsLoopbackPeer(const sockaddr* address) {
    if (address == nullptr) return false;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

std::string PeerAddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address == nullptr) return {};
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return text;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        }
        return text;
    }
    return {};
}

// A total of 100 with perAddress 64 gives 50 for both limits. The inner max keeps clamp's bounds
// in order when total is 0 or 1.
PeerLimit::PeerLimit(unsigned perAddress, unsigned total)
    : perAddress_(std::clamp(perAddress, 1u, std::max(1u, total / 2))),
      perLoopbackAddress_(std::max(1u, total / 2)) {}

unsigned PeerLimit::LimitFor(const sockaddr* address) const {
    return IsLoopbackPeer(address) ? perLoopbackAddress_ : perAddress_;
}

bool PeerLimit::MayConnect(const sockaddr* address) const {
    const std::string key = PeerAddressText(address);
    const unsigned limit = LimitFor(address);
    std::lock_guard lock(mutex_);
    const auto found = open_.find(key);
    return found == open_.end() || found->second < limit;
}

void PeerLimit::Opened(const sockaddr* address) {
    std::lock_guard lock(mutex_);
    ++open_[PeerAddressText(address)];
}

void PeerLimit::Closed(const sockaddr* address) {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(PeerAddressText(address));
    if (found == open_.end()) return;
    // Erasing at zero keeps the map to addresses with open connections, which AddressCount relies
    // on.
    if (--found->second == 0) open_.erase(found);
}

std::size_t PeerLimit::AddressCount() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}
