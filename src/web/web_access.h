// Who may use the listener: with a token set, every request must carry it, in
// an "Authorization: Bearer" header or in the cookie the page gets from one
// visit with ?token= in its address. With users for basic authentication, a
// user's name and password are enough too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/basic_auth.h"

// The cookie's name ends in the listener's port: a browser sends a host's
// cookies to all of its ports, and two listeners on one host keep apart.
std::string TokenCookieName(unsigned port);

enum class AccessDecision {
    Allowed,
    SetCookie,  // the right ?token= came: set the cookie
    Refused,    // no token, or a wrong one
};

struct AccessRequest {
    std::optional<std::string_view> authorization;  // the Authorization header
    std::optional<std::string_view> cookie;         // the Cookie header
    std::optional<std::string_view> queryToken;     // the token= argument of the address
};

// With an empty token everything is allowed (a loopback listener without a
// token file).
AccessDecision DecideAccess(std::string_view token, const AccessRequest& request,
                            std::string_view cookieName);

// The same with users for basic authentication besides the token (either is
// enough); with neither, everything is allowed.
AccessDecision DecideAccess(std::string_view token, const BasicAuthUsers& users,
                            const AccessRequest& request, std::string_view cookieName);

// The value of the cookie called name in a Cookie header, if there is one.
std::optional<std::string_view> CookieValue(std::string_view header, std::string_view name);

// The Set-Cookie header that keeps token for the page: sent back only to this
// listener, not readable by scripts, not sent along from other sites.
// Over TLS it is marked Secure too: never sent back over plain HTTP.
std::string TokenCookieHeader(std::string_view token, std::string_view cookieName,
                              bool secure = false);
