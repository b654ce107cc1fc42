// What the exporter's listener answers besides /metrics: the page and its
// files, /events and /api/nodes, the host's summary (/api/summary and
// /events?summary); and the check of the token that every route
// passes first when the listener has one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "feed/http_listener.h"
#include "web/basic_auth.h"

class NodeBoard;
class SummaryBoard;

// The routes of the page, of its files, of /events and of /api/nodes, and of
// the summary.
std::vector<HttpRoute> WebRoutes(NodeBoard& board, SummaryBoard& summary);

// Every route's handler made to ask for the token first (no change when token
// is empty): without it 401, with it in ?token= a redirect that sets the
// cookie and drops the token from the address.
void RequireToken(std::vector<HttpRoute>& routes, std::string token);

// The same with users for basic authentication besides the token: either is
// enough. No change when both are empty.
void RequireAccess(std::vector<HttpRoute>& routes, std::string token, BasicAuthUsers users);
