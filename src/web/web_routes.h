// What the exporter's listener answers besides /metrics: the page and its
// files, /events and /api/nodes; and the check of the token that every route
// passes first when the listener has one.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "feed/http_listener.h"

class NodeBoard;

// How long a connection of /events waits for an event before it sends a
// comment line: that finds a vanished client out and keeps proxies from
// closing a quiet stream (the listener's idle time-out is longer).
inline constexpr std::chrono::milliseconds kEventKeepAlive{15000};

// The routes of the page, of its files, of /events and of /api/nodes.
std::vector<HttpRoute> WebRoutes(NodeBoard& board);

// Every route's handler made to ask for the token first (no change when token
// is empty): without it 401, with it in ?token= a redirect that sets the
// cookie and drops the token from the address.
void RequireToken(std::vector<HttpRoute>& routes, std::string token);

// An event of a stream: "event: NAME" when name is not empty, the data on
// one line (the JSON has no raw line breaks), and the blank line that ends it.
std::string EventText(std::string_view name, std::string_view data);
