/*
 * Builds the listener's route tables and the replies behind them, then can wrap a finished table
 * in an access check. Page files are copied from embedded assets, JSON bodies come from the
 * boards, and event streams join a board and are pulled by the listener through callbacks kept in
 * the reply. The handlers hold references or pointers to the boards, so the boards must outlive
 * the routes. The access check replaces the handlers already in the vector, so it has to run after
 * the last route is added.
 */
#include "web/web_routes.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

#include "web/basic_auth_guard.h"
#include "web/event_fanout.h"
#include "web/node_board.h"
#include "web/summary_board.h"
#include "web/web_access.h"
#include "web/web_assets.h"

namespace {

// The stream of one client; it leaves the fan-out when the connection ends
// and the listener lets go of the reader.
struct Subscription {
    explicit Subscription(std::shared_ptr<EventStream> joined) : stream(std::move(joined)) {}
    // A copy would call Leave a second time for the same stream, so the object is only shared
    // through a pointer.
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { stream->Leave(); }
    std::shared_ptr<EventStream> stream;
};

// A quiet stream's comment line, sent by the listener after a while: it finds
// a vanished client out and keeps proxies from closing the stream.
constexpr std::string_view kKeepAlive = ":\n\n";

}  // namespace

// Joins the stream's lifetime to the reply's: both callbacks hold the same Subscription, and its
// destructor leaves the fan-out once the last copy of them is gone. No explicit close is needed,
// whether the client vanishes or the stream ends.
HttpReply EventStreamReply(std::shared_ptr<EventStream> joined,
                           std::chrono::seconds keepAliveAfter) {
    HttpReply reply;
    reply.contentType = "text/event-stream";
    reply.keepAlive = std::string(kKeepAlive);
    reply.keepAliveAfter = keepAliveAfter;
    auto subscription = std::make_shared<Subscription>(std::move(joined));
    reply.start = [subscription](HttpWake wake) { subscription->stream->SetWake(std::move(wake)); };
    // The zero timeout makes TakeBytes return at once, so a quiet client does not hold up the
    // calling thread. The result is a byte count, 0 for nothing yet, or kHttpStreamEnd.
    reply.stream = [subscription](char* buffer, std::size_t room) -> long {
        std::size_t copied = 0;
        switch (
            subscription->stream->TakeBytes(buffer, room, std::chrono::milliseconds(0), copied)) {
            case EventStream::Take::Data:
                return static_cast<long>(copied);
            case EventStream::Take::Idle:
                return 0;  // parked until the fan-out wakes it
            case EventStream::Take::Ended:
                break;
        }
        return kHttpStreamEnd;  // dropped or shutting down: the page reconnects
    };
    return reply;
}

namespace {

// The flags say which kinds of access are configured, not which one the client tried. With both
// set, the reply carries two WWW-Authenticate headers and both sentences, so a client can pick
// either scheme.
HttpReply Refused(bool token, bool users) {
    HttpReply reply;
    reply.status = 401;
    if (token) {
        reply.body =
            "This listener asks for its token: send \"Authorization: Bearer TOKEN\", or open "
            "/?token=TOKEN once (it sets a cookie and shows nothing) and then /.\n";
        reply.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"korvane2-export\"");
    }
    if (users) {
        // Appended, since the token's text may already be in the body.
        reply.body += "This listener asks for a user name and password (basic authentication).\n";
        reply.headers.emplace_back("WWW-Authenticate",
                                   "Basic realm=\"korvane2-export\", charset=\"UTF-8\"");
    }
    return reply;
}

// Built once by RequireAccess and then shared by the wrapped handlers. An empty token means that
// no token is configured.
struct AccessRules {
    std::string token;
    std::unique_ptr<BasicAuthGuard> users;  // null without users
};

// Matches the scheme without regard to case, after leading blanks. The space belongs to the match:
// "BASIC abc" passes, while "Basic" alone is one character short and fails. The view is a copy, so
// trimming it leaves the caller's header whole.
bool StartsWithBasic(std::string_view header) {
    while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
        header.remove_prefix(1);
    constexpr std::string_view kBasic = "basic ";
    if (header.size() < kBasic.size()) return false;
    for (std::size_t i = 0; i < kBasic.size(); ++i) {
        // Lowers ASCII letters only, independent of the locale: 'B' is 66 and becomes 98, 'b'.
        const char c =
            header[i] >= 'A' && header[i] <= 'Z' ? static_cast<char>(header[i] + 32) : header[i];
        if (c != kBasic[i]) return false;
    }
    return true;
}

// Rounds up to whole seconds, so that a client obeying the header does not come back too early:
// 1000 ms gives 1 and 1001 ms gives 2. A wait of 0 still gives 1.
std::string RetryAfter(std::chrono::milliseconds wait) {
    return std::to_string(std::max<long long>(1, (wait.count() + 999) / 1000));
}

// A password is not checked now: this address sent a wrong one and waits, or
// every check that may run at once is running.
HttpReply NotNow(BasicAuthGuard::Verdict verdict, std::chrono::milliseconds wait) {
    HttpReply reply;
    const std::string seconds = RetryAfter(wait);
    if (verdict == BasicAuthGuard::Verdict::Waiting) {
        reply.status = 429;
        reply.body = "A wrong user name or password came from this address; try again in " +
                     seconds + " s.\n";
    } else {
        reply.status = 503;
        reply.body = "Busy checking other passwords; try again in " + seconds + " s.\n";
    }
    reply.headers.emplace_back("Retry-After", seconds);
    return reply;
}

}  // namespace

// Each handler keeps a pointer to its asset and copies the body per request, so the assets must
// live as long as the routes.
std::vector<HttpRoute> PageFileRoutes(bool withIndex) {
    std::vector<HttpRoute> routes;
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
        const WebAsset* asset = FindWebAsset(kEmbeddedFiles[i].path);
        if (!withIndex && asset->path == "/") continue;
        routes.push_back({std::string(asset->path), [asset](const HttpRequest&) {
                              HttpReply reply;
                              reply.contentType = std::string(asset->contentType);
                              reply.body = std::string(asset->body);
                              reply.headers.emplace_back("Cache-Control", "no-cache");
                              return reply;
                          }});
    }
    return routes;
}

std::vector<HttpRoute> WebRoutes(NodeBoard& board, SummaryBoard& summary, SummaryBoard* hosts) {
    std::vector<HttpRoute> routes = PageFileRoutes(true);
    routes.push_back({"/api/nodes", [&board](const HttpRequest&) {
                          HttpReply reply;
                          reply.contentType = "application/json";
                          reply.sharedBody = board.NodesJson();
                          reply.headers.emplace_back("Cache-Control", "no-cache");
                          return reply;
                      }});
    routes.push_back({"/api/summary", [&summary](const HttpRequest&) {
                          HttpReply reply;
                          reply.headers.emplace_back("Cache-Control", "no-cache");
                          reply.sharedBody = summary.Json();
                          // There is no summary to share until the board has one. The 503 leaves
                          // before the JSON content type is set, but already has its no-cache
                          // header.
                          if (!reply.sharedBody) {
                              reply.status = 503;
                              reply.body = "korvane2-export has not read the usernet file yet.\n";
                              return reply;
                          }
                          reply.contentType = "application/json";
                          return reply;
                      }});
    // /events?summary follows the summary instead of the nodes, and
    // /events?hosts the hub's hosts.
    routes.push_back({"/events", [&board, &summary, hosts](const HttpRequest& request) {
                          // Only the presence of a parameter counts, not its value. Hosts are
                          // tested first, so /events?hosts&summary follows the hosts; without a
                          // hosts board the same request falls through to the summary.
                          if (hosts != nullptr && request.query("hosts") != nullptr) {
                              return EventStreamReply(hosts->Join());
                          }
                          if (request.query("summary") != nullptr) {
                              return EventStreamReply(summary.Join(), kSummaryHeartbeat);
                          }
                          return EventStreamReply(board.Join());
                      }});
    return routes;
}

// When not alone, only /hosts and /api/hosts are returned, which leaves "/" and "/events" to the
// table from WebRoutes.
std::vector<HttpRoute> HubRoutes(SummaryBoard& hosts, bool alone) {
    std::vector<HttpRoute> routes;
    const WebAsset* page = FindWebAsset("/hosts.html");
    const auto pageHandler = [page](const HttpRequest&) {
        HttpReply reply;
        reply.contentType = std::string(page->contentType);
        reply.body = std::string(page->body);
        reply.headers.emplace_back("Cache-Control", "no-cache");
        return reply;
    };
    routes.push_back({"/hosts", pageHandler});
    routes.push_back({"/api/hosts", [&hosts](const HttpRequest&) {
                          HttpReply reply;
                          reply.headers.emplace_back("Cache-Control", "no-cache");
                          reply.contentType = "application/json";
                          reply.sharedBody = hosts.Json();
                          return reply;
                      }});
    if (!alone) return routes;
    routes.push_back({"/", pageHandler});
    // Asks for the files without the index, because "/" was just given to the hub page.
    for (HttpRoute& route : PageFileRoutes(false)) routes.push_back(std::move(route));
    routes.push_back({"/events", [&hosts](const HttpRequest& request) {
                          if (request.query("hosts") == nullptr) {
                              HttpReply reply;
                              reply.status = 404;
                              reply.body =
                                  "This korvane2-export follows no usernet file of its own: "
                                  "its hosts are at /events?hosts.\n";
                              return reply;
                          }
                          return EventStreamReply(hosts.Join());
                      }});
    return routes;
}

// With an empty user list no guard is created, so the token is the only way in.
void RequireToken(std::vector<HttpRoute>& routes, std::string token) {
    RequireAccess(routes, std::move(token), {});
}

// Wraps each handler so that it runs only after the token or a password is accepted. Calling it
// twice on the same routes would nest the checks, and a request would then have to pass both.
void RequireAccess(std::vector<HttpRoute>& routes, std::string token, BasicAuthUsers users) {
    if (token.empty() && users.empty()) return;
    auto rules = std::make_shared<AccessRules>();
    rules->token = std::move(token);
    if (!users.empty()) rules->users = std::make_unique<BasicAuthGuard>(std::move(users));
    // One set of rules serves all the routes, so the guard sees an address's attempts together,
    // whichever path they were sent to.
    std::shared_ptr<const AccessRules> shared = std::move(rules);
    for (HttpRoute& route : routes) {
        // The old handler is moved into the capture before the assignment replaces it, so inner is
        // the route's original handler.
        route.handler = [shared, inner = std::move(route.handler)](const HttpRequest& request) {
            AccessRequest access;
            // A missing header or parameter leaves its field unset, which keeps it distinct from
            // one sent empty.
            if (const char* value = request.header("Authorization")) access.authorization = value;
            if (const char* value = request.header("Cookie")) access.cookie = value;
            if (const char* value = request.query("token")) access.queryToken = value;
            // Browsers share cookies between the ports of a host, so the name is derived from the
            // port to keep two listeners apart.
            const std::string cookie = TokenCookieName(request.port);
            // The token first: it costs no bcrypt.
            switch (shared->token.empty() ? AccessDecision::Refused
                                          : DecideAccess(shared->token, access, cookie)) {
                case AccessDecision::Allowed:
                    return inner(request);
                case AccessDecision::SetCookie: {
                    // No page and no redirect: a browser keeps in its history
                    // every address it shows and every one that redirected
                    // it, but none whose answer has no content. It stays on
                    // the page it was on; the listener's page opens from /.
                    HttpReply reply;
                    reply.status = 204;
                    reply.headers.emplace_back(
                        "Set-Cookie", TokenCookieHeader(shared->token, cookie, request.secure));
                    reply.headers.emplace_back("Cache-Control", "no-store");
                    return reply;
                }
                case AccessDecision::Refused:
                    break;
            }
            // Other schemes stay away from the guard: a wrong Bearer token is not counted there as
            // a wrong password.
            if (shared->users && access.authorization && StartsWithBasic(*access.authorization)) {
                const BasicAuthGuard::Outcome outcome =
                    shared->users->Check(request.peer, *access.authorization);
                switch (outcome.verdict) {
                    case BasicAuthGuard::Verdict::Allowed:
                        return inner(request);
                    case BasicAuthGuard::Verdict::Waiting:
                    case BasicAuthGuard::Verdict::Busy:
                        // Answers without a 401, which would make a browser ask for the password
                        // again although this one was not checked.
                        return NotNow(outcome.verdict, outcome.wait);
                    case BasicAuthGuard::Verdict::Refused:
                        break;
                }
            }
            // Reached with no credentials, or when those sent were refused.
            return Refused(!shared->token.empty(), shared->users != nullptr);
        };
    }
}
