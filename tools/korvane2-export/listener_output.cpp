#include "listener_output.h"

#include <sys/socket.h>

#include <utility>
#include <vector>

#include "export_log.h"
#include "feed/observed_time.h"
#include "web/history_routes.h"
#include "web/host_route.h"
#include "web/listen_token.h"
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
        ->type_name("NAME");
}

void ListenerOutput::CheckOptions() const {
    if (tokenFile_ && !address_) {
        throw CLI::ValidationError("--listen-token-file", "only with --listen");
    }
    if (!names_.empty() && !address_) {
        throw CLI::ValidationError("--listen-name", "only with --listen");
    }
    for (const std::string& name : names_) {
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
    // Off this machine the page and the metrics are for whoever has the token.
    if (!IsLoopbackAddress(address) && !tokenFile_) {
        throw CLI::ValidationError("--listen " + *address_ +
                                   ": not a loopback address; that needs --listen-token-file");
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
    std::vector<HttpRoute> routes;
    routes.push_back({"/metrics", [this](const HttpRequest&) {
                          HttpReply reply;
                          reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
                          reply.sharedBody =
                              metrics_.Rendered(ObserveNow().epochSeconds, lastRead_);
                          return reply;
                      }});
    for (HttpRoute& route : WebRoutes(board_)) routes.push_back(std::move(route));
    routes.push_back(HostRoute());
    if (const std::optional<std::string> history = historyPath_()) {
        for (HttpRoute& route : HistoryRoutes(*history)) routes.push_back(std::move(route));
    }
    RequireToken(routes, token);
    std::string error;
    listener_ = StartHttpListener(*address_, std::move(routes), error, {names_});
    if (!listener_) return ExportFailure{kExitOutputFailed, error};
    ExportLog("serving http://" + HttpListenerHost(*listener_) + "/metrics");
    ExportLog("serving the page at http://" + HttpListenerHost(*listener_) + "/");
    return std::nullopt;
}

ExportResult ListenerOutput::AfterPass(const ExportPass& pass) {
    if (const std::uint64_t dropped = board_.Update(pass.state, pass.pass)) {
        ExportLog("/events: dropped " + std::to_string(dropped) +
                  " client(s) more than 1 MiB behind; they reconnect");
    }
    if (pass.metricsChanged) metrics_.Set(pass.metrics);
    lastRead_ = pass.epochSeconds;
    return std::nullopt;
}

void ListenerOutput::Stop() {
    board_.Close();  // streams end, so the listener's threads can
    listener_.reset();
}
