#include "web/web_routes.h"

#include "web/event_reply.h"
#include "web/http_reply.h"
#include "web/node_board.h"
#include "web/web_access.h"
#include "web/web_assets.h"

namespace {

std::optional<std::string_view> Header(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

std::optional<MHD_Result> GuardRequest(MHD_Connection* connection, std::string_view url,
                                       std::string_view method, std::string_view token) {
    if (!IsReadMethod(method)) return QueueMethodNotAllowed(connection);
    if (token.empty()) return std::nullopt;
    AccessRequest request;
    request.authorization = Header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
    request.cookie = Header(connection, MHD_HTTP_HEADER_COOKIE);
    const char* query = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "token");
    if (query != nullptr) request.queryToken = std::string_view(query);
    switch (DecideAccess(token, request)) {
        case AccessDecision::Allowed:
            return std::nullopt;
        case AccessDecision::SetCookie:
            // The address without its arguments: the page takes none.
            return QueueTokenRedirect(connection, url, token);
        case AccessDecision::Refused:
            break;
    }
    return QueueTokenRequired(connection);
}

std::optional<MHD_Result> AnswerWebRoute(MHD_Connection* connection, std::string_view url,
                                         NodeBoard& board) {
    if (url == "/events") return QueueEventStream(connection, board.Join());
    if (url == "/api/nodes") {
        return QueueBody(connection, MHD_HTTP_OK, "application/json", board.NodesJson());
    }
    if (const WebAsset* asset = FindWebAsset(url)) {
        return QueueStaticBody(connection, MHD_HTTP_OK, asset->contentType, asset->body);
    }
    return std::nullopt;
}
