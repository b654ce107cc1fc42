// The listener's rules on their own: which Host headers name it, and how many
// connections one address may hold.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

#include "net/http_host.h"
#include "net/http_peer.h"

namespace {

TEST(HttpHostTest, OnlyTheListenersOwnNamesAreTaken) {
    // The third value is the listener's port and the list holds extra names it answers to. The
    // flag marks a loopback address, which is what lets localhost in.
    const ListenerNames loopback{"127.0.0.1", true, 9464, {"bbs.example"}};
    const ListenerNames wide{"0.0.0.0", false, 9464, {}};  // every address, no names given
    const ListenerNames v6{"::1", true, 9464, {}};
    struct Case {
        const ListenerNames* listener;
        const char* host;
        bool taken;
    };
    // The listener's own address and localhost may leave the port out, but a port that is given
    // must be 9464. A listed name takes another port, such as 443, but not 99999, which is above
    // 65535. Names match whole and without regard to case, and brackets are required around an
    // IPv6 address and refused around an IPv4 one.
    const Case cases[] = {
        {&loopback, "127.0.0.1:9464", true},
        {&loopback, "127.0.0.1", true},
        {&loopback, "localhost:9464", true},
        {&loopback, "LOCALHOST", true},
        {&loopback, "bbs.example", true},
        {&loopback, "Bbs.Example:443", true},  // a proxy in front may have its own port
        {&loopback, "127.0.0.1:9465", false},
        {&loopback, "localhost:80", false},
        {&loopback, "evil.example", false},
        {&loopback, "bbs.example.evil.example", false},
        {&loopback, "127.0.0.1.evil.example", false},
        {&loopback, "", false},
        {&loopback, ":9464", false},
        {&loopback, "127.0.0.1:", false},
        {&loopback, "127.0.0.1:9464x", false},
        {&loopback, "[127.0.0.1]", false},
        {&loopback, "bbs.example:99999", false},
        {&wide, "0.0.0.0:9464", true},
        {&wide, "localhost:9464", false},  // not a loopback address: localhost is elsewhere
        {&wide, "bbs.example:9464", false},
        {&v6, "[::1]:9464", true},
        {&v6, "[::1]", true},
        {&v6, "::1", false},
        {&v6, "[::1", false},
        {&v6, "localhost", true},
        {&v6, "[::2]:9464", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostNamesListener(c.host, *c.listener), c.taken)
            << c.host << " for " << c.listener->address;
    }
}

sockaddr_storage Address(const char* text) {
    sockaddr_storage address{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
    } else {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return one.
        EXPECT_EQ(inet_pton(AF_INET6, text, &v6->sin6_addr), 1) << text;
        v6->sin6_family = AF_INET6;
    }
    return address;
}

// The result points into the argument, so it is good only as long as that lives; a temporary lasts
// to the end of the full expression.
const sockaddr* Raw(const sockaddr_storage& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

TEST(HttpPeerTest, OneAddressHoldsNoMoreThanItsShare) {
    PeerLimit limit(3, 100);
    const sockaddr_storage a = Address("192.0.2.1");
    const sockaddr_storage aMapped = Address("::ffff:192.0.2.1");  // the same client
    const sockaddr_storage b = Address("2001:db8::1");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(limit.MayConnect(Raw(a)));
        limit.Opened(Raw(a));
    }
    ASSERT_TRUE(limit.MayConnect(Raw(aMapped)));
    limit.Opened(Raw(aMapped));
    EXPECT_FALSE(limit.MayConnect(Raw(a)));
    EXPECT_FALSE(limit.MayConnect(Raw(aMapped)));
    EXPECT_TRUE(limit.MayConnect(Raw(b)));  // others are not held back by it
    limit.Closed(Raw(a));
    EXPECT_TRUE(limit.MayConnect(Raw(a)));
    limit.Closed(Raw(a));
    limit.Closed(Raw(aMapped));
    EXPECT_EQ(limit.AddressCount(), 0u);  // nothing kept of an address that left
}

// A loopback address (a proxy here speaks for many) may hold more than
// another address, but only half of the whole: one local program that opens
// all it can leaves the rest to the others, on loopback too.
TEST(HttpPeerTest, NoAddressHoldsMoreThanHalfOfTheWhole) {
    struct Case {
        const char* address;
        unsigned perAddress, total, most;
    };
    for (const Case c :
         {Case{"127.0.0.1", 1, 10, 5}, Case{"127.9.9.9", 64, 8192, 4096}, Case{"::1", 64, 11, 5},
          Case{"::ffff:127.0.0.1", 64, 1, 1}, Case{"192.0.2.1", 64, 8192, 64},
          Case{"192.0.2.1", 64, 20, 10}, Case{"2001:db8::1", 64, 2, 1}}) {
        SCOPED_TRACE(std::string(c.address) + " of " + std::to_string(c.total));
        PeerLimit limit(c.perAddress, c.total);
        const sockaddr_storage address = Address(c.address);
        EXPECT_EQ(limit.LimitFor(Raw(address)), c.most);
        for (unsigned i = 0; i < c.most; ++i) {
            ASSERT_TRUE(limit.MayConnect(Raw(address)));
            limit.Opened(Raw(address));
        }
        EXPECT_FALSE(limit.MayConnect(Raw(address)));
        // Another loopback address is not held back by it.
        EXPECT_TRUE(limit.MayConnect(Raw(Address("127.0.0.2"))));
        for (unsigned i = 0; i < c.most; ++i) limit.Closed(Raw(address));
        EXPECT_EQ(limit.AddressCount(), 0u);
    }
    for (const char* text : {"127.0.0.1", "127.9.9.9", "::1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(IsLoopbackPeer(Raw(Address(text)))) << text;
    }
    for (const char* text : {"0.0.0.0", "128.0.0.1", "::", "::ffff:10.0.0.1"}) {
        EXPECT_FALSE(IsLoopbackPeer(Raw(Address(text)))) << text;
    }
    EXPECT_EQ(PeerAddressText(Raw(Address("::ffff:192.0.2.1"))), "192.0.2.1");
    EXPECT_EQ(PeerAddressText(Raw(Address("2001:db8::1"))), "2001:db8::1");
}

}  // namespace
