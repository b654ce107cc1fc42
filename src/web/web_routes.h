// What the exporter's listener answers besides /metrics: the page and its
// files, /events and /api/nodes, the host's summary (/api/summary and
// /events?summary); and the check of the token that every route
// passes first when the listener has one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_listener.h"
#include "web/basic_auth.h"

class EventStream;
class NodeBoard;
class SummaryBoard;

// The routes of the page, of its files, of /events and of /api/nodes, and of
// the summary; with hosts (the hub's board of many hosts) /events?hosts
// follows that board instead.
std::vector<HttpRoute> WebRoutes(NodeBoard& board, SummaryBoard& summary,
                                 SummaryBoard* hosts = nullptr);

// The page's files, each at "/NAME"; index.html (the nodes' page) at "/"
// only with withIndex.
std::vector<HttpRoute> PageFileRoutes(bool withIndex);

// The hub page of many hosts over hosts (its JSON as HostsJson makes it):
// /hosts and /api/hosts. alone, for a hub that follows no usernet file of its
// own: also the hub page at "/", the page's other files, and /events?hosts
// (beside the nodes' routes WebRoutes has that stream).
std::vector<HttpRoute> HubRoutes(SummaryBoard& hosts, bool alone);

// A server-sent event stream's reply over a client's queue, its keep-alive
// after keepAliveAfter of quiet.
HttpReply EventStreamReply(std::shared_ptr<EventStream> joined,
                           std::chrono::seconds keepAliveAfter = HttpReply{}.keepAliveAfter);

// Every route's handler made to ask for the token first (no change when token
// is empty): without it 401, with it in ?token= a redirect that sets the
// cookie and drops the token from the address.
void RequireToken(std::vector<HttpRoute>& routes, std::string token);

// The same with users for basic authentication besides the token: either is
// enough. No change when both are empty.
void RequireAccess(std::vector<HttpRoute>& routes, std::string token, BasicAuthUsers users);
