// Whether a listen address reaches only this machine.
#pragma once

#include <sys/socket.h>

#include <string>

// True for an IPv4 address in 127.0.0.0/8, ::1, and ::ffff:127.x.y.z; false
// for every other address, names included (a name may resolve elsewhere).
bool IsLoopbackAddress(const std::string& address);

// The same for an address already parsed.
bool IsLoopbackAddress(const sockaddr_storage& address);
