#include "listener_output.h"

#include <malloc.h>
#include <sys/socket.h>

#include <utility>
#include <vector>

#include "export_log.h"
#include "listener_access.h"
#include "net/listen_token.h"
#include "platform/dos/observed_time.h"
#include "web/history_routes.h"
#include "web/host_route.h"
#include "web/loopback.h"
#include "web/web_routes.h"

void ListenerOutput::AddOptions(CLI::App& app) {
    app.add_option("--listen", address_,
                   "Serve /metrics and the web page of the nodes at ADDR:PORT (PORT alone: "
                   "127.0.0.1)")
        ->type_name("ADDR:PORT");
    app.add_option("--listen-token-file", tokenFile_,
                   "Ask every request for the token in FILE (needed off 127.0.0.1)")
        ->type_name("FILE");
    app.add_option("--listen-name", names_,
                   "Also answer requests for host NAME (behind a proxy or DNS); repeatable")
        ->type_name("NAME")
        ->allow_extra_args(false);  // one NAME each: what follows may be the usernet FILE
    app.add_option("--web-config", webConfig_,
                   "TLS and basic-auth users for the listener, as Prometheus's exporters take "
                   "(YAML: tls_server_config, basic_auth_users)")
        ->type_name("FILE");
}

namespace {

// Whether a listen address that has passed CheckOptions is on loopback.
bool OnLoopback(const std::string& listen) {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string error;
    // An address that does not parse counts as off loopback, which brings the stricter rules.
    return ParseListenAddress(listen, address, length, error) && IsLoopbackAddress(address);
}

// The exit status a refused web configuration ends in.
int RefusalStatus(ListenerAccessRefusal::Kind kind) {
    switch (kind) {
        case ListenerAccessRefusal::Kind::BadFile:
            return kExitBadSecret;
        case ListenerAccessRefusal::Kind::Usage:
            return kExitUsage;
        case ListenerAccessRefusal::Kind::CannotServe:
            // Ends in the general status 1, since here the library falls short and not the file or
            // the options.
            break;
    }
    return kExitOutputFailed;
}

}  // namespace

void ListenerOutput::CheckOptions() const {
    // This check runs even when --listen is absent, so the options that depend on it are refused
    // here and not silently ignored.
    if (tokenFile_ && !address_) {
        throw CLI::ValidationError("--listen-token-file", "only with --listen");
    }
    if (!names_.empty() && !address_) {
        throw CLI::ValidationError("--listen-name", "only with --listen");
    }
    if (webConfig_ && !address_) {
        throw CLI::ValidationError("--web-config", "only with --listen");
    }
    for (const std::string& name : names_) {
        // The colon is not in the set, so example:9100 is refused for its port, and so is an IPv6
        // literal; an empty name fails the first test.
        const bool plain =
            !name.empty() && name.find_first_not_of(
                                 "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "0123456789-._") == std::string::npos;
        if (!plain) {
            throw CLI::ValidationError("--listen-name " + name +
                                       ": a host name without a port (letters, digits, - . _)");
        }
    }
    if (!address_) return;
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string error;
    if (!ParseListenAddress(*address_, address, length, error)) throw CLI::ValidationError(error);
    // Off this machine the page and the metrics are for whoever has the token,
    // or a user's password over TLS (checked once the web configuration is read).
    if (!IsLoopbackAddress(address) && !tokenFile_ && !webConfig_) {
        throw CLI::ValidationError("--listen " + *address_ +
                                   ": not a loopback address; that needs --listen-token-file, "
                                   "or --web-config with TLS and users");
    }
}

ExportResult ListenerOutput::Start() {
    std::string token;
    if (tokenFile_) {
        std::string error;
        if (!ReadListenToken(*tokenFile_, token, error)) {
            return ExportFailure{kExitBadSecret, "--listen-token-file " + error};
        }
    }
    ListenerAccess access;
    if (webConfig_) {
        if (const auto refusal = ReadListenerAccess(*webConfig_, *address_, OnLoopback(*address_),
                                                    !token.empty(), access)) {
            return ExportFailure{RefusalStatus(refusal->kind), refusal->message};
        }
    }
    const HubPage hub = hub_();
    hosts_ = hub.board;
    std::vector<HttpRoute> routes;
    if (hub.board != nullptr) {
        for (HttpRoute& route : HubRoutes(*hub.board, hub.alone))
            routes.push_back(std::move(route));
    }
    if (!hub.alone) {
        routes.push_back({"/metrics", [this](const HttpRequest&) {
                              HttpReply reply;
                              reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
                              reply.sharedBody =
                                  metrics_.Rendered(ObserveNow().epochSeconds, lastRead_);
                              return reply;
                          }});
        for (HttpRoute& route : WebRoutes(board_, summary_, hub.board)) {
            routes.push_back(std::move(route));
        }
    }
    routes.push_back(HostRoute());
    if (const std::optional<std::string> history = historyPath_()) {
        for (HttpRoute& route : HistoryRoutes(*history)) routes.push_back(std::move(route));
    }
    RequireAccess(routes, token, std::move(access.users));
    std::string error;
    listener_ = StartHttpListener(*address_, std::move(routes), error, {names_, access.tls});
    if (!listener_) return ExportFailure{kExitOutputFailed, error};
    const std::string scheme = access.tls ? "https://" : "http://";
    if (!hub.alone) {
        ExportLog("serving " + scheme + HttpListenerHost(*listener_) + "/metrics");
        ExportLog("serving the page at " + scheme + HttpListenerHost(*listener_) + "/");
    }
    if (hub.board != nullptr) {
        ExportLog("serving the hub page at " + scheme + HttpListenerHost(*listener_) + "/hosts");
    }
    return std::nullopt;
}

ExportResult ListenerOutput::AfterPass(const ExportPass& pass) {
    if (const std::uint64_t dropped = board_.Update(pass.state, pass.pass)) {
        ExportLog("/events: dropped " + std::to_string(dropped) +
                  " client(s) more than 1 MiB behind; they reconnect");
    }
    if (pass.summaryChanged) {
        if (const std::uint64_t dropped = summary_.Update(pass.summary)) {
            ExportLog("/events?summary: dropped " + std::to_string(dropped) +
                      " client(s) more than 1 MiB behind; they reconnect");
        }
    }
    if (pass.metricsChanged) metrics_.Set(pass.metrics);
    lastRead_ = pass.epochSeconds;
    GiveMemoryBack();
    return std::nullopt;
}

bool ListenerOutput::WantsPass() const {
    // A quiet file makes no passes: one is asked for while there is memory
    // to give back, a text kept that no client holds or the end of a burst
    // of clients (a client that never reads costs no passes).
    if (!listener_) return false;
    return metrics_.KeptUnread() || board_.KeepsUnread() ||
           (connectionsBefore_ > 0 && HttpListenerConnectionCount(*listener_) == 0);
}

void ListenerOutput::GiveMemoryBack() {
    // The large texts no client reads any more go now, not at the next client.
    bool released = metrics_.ReleaseUnread(ObserveNow().epochSeconds);
    released = board_.ReleaseUnread() || released;
    // Once a burst of clients is over, or after a large free, the allocator
    // gives back the free pages inside its heaps too (the listener's threads
    // each have an arena, which only shrinks from its top when left alone).
    const std::size_t open = listener_ ? HttpListenerConnectionCount(*listener_) : 0;
    if (released || (open == 0 && connectionsBefore_ > 0)) malloc_trim(0);
    connectionsBefore_ = open;
}

void ListenerOutput::Stop() {
    board_.Close();  // streams end, so the listener's threads can
    summary_.Close();
    if (hosts_ != nullptr) hosts_->Close();
    listener_.reset();
}
