// Whether a request's Host header names this listener. A page of another site
// can point a name of its own at this address (DNS rebinding) and have the
// sysop's browser read the listener; it cannot make the browser send one of
// the listener's names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ListenerNames {
    std::string address;  // the numeric address the client reached, IPv6 without brackets
    bool loopback = false;
    unsigned port = 0;
    std::vector<std::string> names;  // given by the operator
};

// The address (bracketed when IPv6) and, for a loopback address, "localhost",
// with the listener's port or none; a name given by the operator with any
// port or none (a proxy in front may use its own). Case does not matter.
bool HostNamesListener(std::string_view host, const ListenerNames& listener);
