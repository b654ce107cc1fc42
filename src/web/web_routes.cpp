#include "web/web_routes.h"

#include <memory>

#include "web/event_fanout.h"
#include "web/node_board.h"
#include "web/web_access.h"
#include "web/web_assets.h"

namespace {

// The stream of one client; it leaves the fan-out when the connection ends
// and the listener lets go of the reader.
struct Subscription {
    explicit Subscription(std::shared_ptr<EventStream> joined) : stream(std::move(joined)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { stream->Leave(); }
    std::shared_ptr<EventStream> stream;
};

constexpr std::string_view kKeepAlive = ":\n\n";

HttpReply EventsReply(NodeBoard& board) {
    HttpReply reply;
    reply.contentType = "text/event-stream";
    auto subscription = std::make_shared<Subscription>(board.Join());
    reply.stream = [subscription](std::uint64_t, char* buffer, std::size_t room) -> long {
        std::size_t copied = 0;
        switch (subscription->stream->TakeBytes(buffer, room, kEventKeepAlive, copied)) {
            case EventStream::Take::Data:
                return static_cast<long>(copied);
            case EventStream::Take::Idle:
                if (room < kKeepAlive.size()) return kHttpStreamEnd;
                kKeepAlive.copy(buffer, kKeepAlive.size());
                return static_cast<long>(kKeepAlive.size());
            case EventStream::Take::Ended:
                break;
        }
        return kHttpStreamEnd;  // dropped or shutting down: the page reconnects
    };
    return reply;
}

HttpReply Refused() {
    HttpReply reply;
    reply.status = 401;
    reply.body =
        "This listener asks for its token: send \"Authorization: Bearer TOKEN\", or open the "
        "page once as /?token=TOKEN.\n";
    reply.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"korvane2-export\"");
    return reply;
}

}  // namespace

std::vector<HttpRoute> WebRoutes(NodeBoard& board) {
    std::vector<HttpRoute> routes;
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
        const WebAsset* asset = FindWebAsset(kEmbeddedFiles[i].path);
        routes.push_back({std::string(asset->path), [asset](const HttpRequest&) {
                              HttpReply reply;
                              reply.contentType = std::string(asset->contentType);
                              reply.body = std::string(asset->body);
                              reply.headers.emplace_back("Cache-Control", "no-cache");
                              return reply;
                          }});
    }
    routes.push_back({"/api/nodes", [&board](const HttpRequest&) {
                          HttpReply reply;
                          reply.contentType = "application/json";
                          reply.body = board.NodesJson();
                          reply.headers.emplace_back("Cache-Control", "no-cache");
                          return reply;
                      }});
    routes.push_back({"/events", [&board](const HttpRequest&) { return EventsReply(board); }});
    return routes;
}

void RequireToken(std::vector<HttpRoute>& routes, std::string token) {
    if (token.empty()) return;
    auto shared = std::make_shared<const std::string>(std::move(token));
    for (HttpRoute& route : routes) {
        route.handler = [shared, inner = std::move(route.handler)](const HttpRequest& request) {
            AccessRequest access;
            if (const char* value = request.header("Authorization")) access.authorization = value;
            if (const char* value = request.header("Cookie")) access.cookie = value;
            if (const char* value = request.query("token")) access.queryToken = value;
            switch (DecideAccess(*shared, access)) {
                case AccessDecision::Allowed:
                    return inner(request);
                case AccessDecision::SetCookie: {
                    // The address without its query: no route takes arguments.
                    HttpReply reply;
                    reply.status = 303;
                    reply.headers.emplace_back("Location", request.path);
                    reply.headers.emplace_back("Set-Cookie", TokenCookieHeader(*shared));
                    reply.headers.emplace_back("Cache-Control", "no-store");
                    return reply;
                }
                case AccessDecision::Refused:
                    break;
            }
            return Refused();
        };
    }
}

std::string EventText(std::string_view name, std::string_view data) {
    std::string text;
    text.reserve(name.size() + data.size() + 16);
    if (!name.empty()) {
        text += "event: ";
        text += name;
        text += '\n';
    }
    text += "data: ";
    text += data;
    text += "\n\n";
    return text;
}
