// Who is at the other end of a connection, as the listener's limits see it:
// one key per address, and whether the address is this machine's own.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// True for 127.0.0.0/8, ::1 and ::ffff:127.x.y.z.
bool IsLoopbackPeer(const sockaddr* address);

// The address without its port, numeric (an IPv4 address mapped into IPv6 as
// the IPv4 one, an IPv6 one without brackets); empty for other families.
std::string PeerAddressText(const sockaddr* address);

// How many connections each address has open, so that no one client can take
// every slot: an address other than a loopback one at most perAddress, a
// loopback one at most half of total (a proxy or a scraper on this machine
// speaks for many clients, but a local program that opens all it can must
// not shut everyone else out), and none more than half of total, so that the
// other half is always there for the rest. The check and the count are two
// steps: threads that take connections at the same moment may each let one
// more in.
class PeerLimit {
  public:
    PeerLimit(unsigned perAddress, unsigned total);
    bool MayConnect(const sockaddr* address) const;
    void Opened(const sockaddr* address);
    void Closed(const sockaddr* address);
    std::size_t AddressCount() const;
    // The most one address may hold at once.
    unsigned LimitFor(const sockaddr* address) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, unsigned> open_;
    unsigned perAddress_;
    unsigned perLoopbackAddress_;
};
