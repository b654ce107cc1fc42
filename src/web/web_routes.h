// What the exporter's listener answers besides /metrics: the page and its
// files, /events and /api/nodes; and the checks every request passes first.
#pragma once

#include <microhttpd.h>

#include <optional>
#include <string>
#include <string_view>

class NodeBoard;

// Before any route: only GET and HEAD, and with a token set, the token. Gives
// the refusal (405, 401) or the redirect that sets the token cookie, already
// queued; none when the request may go on to its route.
std::optional<MHD_Result> GuardRequest(MHD_Connection* connection, std::string_view url,
                                       std::string_view method, std::string_view token);

// Answers url when it is one of the page's; none when it is not.
std::optional<MHD_Result> AnswerWebRoute(MHD_Connection* connection, std::string_view url,
                                         NodeBoard& board);
