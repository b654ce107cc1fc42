// korvane2-export: follows a usernet file and feeds the monitoring systems a
// sysop already runs: a Prometheus text file for node_exporter, /metrics for
// Prometheus to scrape, and MQTT. Read-only; one per host.
#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/version.h"
#include "call_counter.h"
#include "feed/follow.h"
#include "feed/http_listener.h"
#include "feed/node_text.h"
#include "feed/pass_wait.h"
#include "history_output.h"
#include "metrics_text.h"
#include "mqtt_output.h"
#include "page_output.h"
#include "textfile_output.h"
#include "web/history_routes.h"
#include "web/host_route.h"
#include "web/listen_token.h"
#include "web/loopback.h"
#include "web/node_board.h"
#include "web/shared_text.h"
#include "web/web_routes.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutputFailed = 1;  // cannot listen or write, or the broker refused the login
constexpr int kExitBadSecret = 2;     // a password or CA file that cannot be used
constexpr int kExitUsage = 64;

void Complain(const std::string& text) {
    std::fprintf(stderr, "korvane2-export: %s\n", text.c_str());
    std::fflush(stderr);
}

// The metrics the HTTP threads serve: replaced whole after a pass that
// changed something, read under the lock.
class SharedMetrics {
  public:
    void Set(MetricsSnapshot snapshot) {
        auto next = std::make_shared<const MetricsSnapshot>(std::move(snapshot));
        std::lock_guard lock(mutex_);
        current_ = std::move(next);
        ++version_;
    }
    std::shared_ptr<const MetricsSnapshot> Get() const {
        std::lock_guard lock(mutex_);
        return current_;
    }

    // /metrics as of nowEpoch: one text for every scrape of the same second.
    std::shared_ptr<const std::string> Rendered(std::int64_t nowEpoch) {
        std::shared_ptr<const MetricsSnapshot> snapshot;
        std::uint64_t version = 0;
        {
            std::lock_guard lock(mutex_);
            snapshot = current_;
            version = version_;
        }
        return rendered_.Get(version, nowEpoch, [&] { return RenderMetrics(*snapshot, nowEpoch); });
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const MetricsSnapshot> current_ = std::make_shared<const MetricsSnapshot>();
    std::uint64_t version_ = 0;
    SharedText rendered_{true};
};

std::string NodeJson(const FollowState& state, unsigned k) {
    std::string out;
    AppendFollowNodeJson(out, k, state.nodes[k - 1]);
    return out;
}

struct Options {
    unsigned interval = 1000;
    std::optional<std::string> textfile;
    std::optional<std::string> listen;
    std::optional<std::string> listenTokenFile;
    std::vector<std::string> listenNames;
    std::optional<std::string> mqtt;
    std::string mqttUser;
    std::optional<std::string> mqttPasswordFile;
    std::optional<std::string> mqttCaFile;
    std::optional<std::string> history;
    unsigned historyDays = kDefaultKeepDays;
    PageCommandSettings pages;
    std::string path;
};

}  // namespace

int main(int argc, char** argv) {
    // The large texts (a 65535-node file's /metrics and JSON are about 17 MB
    // each) come from and go back to the system whole: left to itself the
    // allocator keeps freed ones for reuse, and the process stays at its peak.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    CLI::App app{"Follows a BBS usernet file and exports its nodes to Prometheus and MQTT.",
                 "korvane2-export"};
    app.set_version_flag("--version", "korvane2-export " KORVANE_VERSION);
    Options o;
    app.add_option("--interval", o.interval, "Milliseconds between reads of the file (1000)")
        ->type_name("MS")
        ->check(CLI::Range(1u, 86'400'000u));
    app.add_option("--textfile", o.textfile,
                   "Write DIR/korvane2.prom for node_exporter's textfile collector")
        ->type_name("DIR");
    app.add_option("--listen", o.listen, "Serve /metrics at ADDR:PORT (PORT alone: 127.0.0.1)")
        ->type_name("ADDR:PORT");
    app.add_option("--listen-token-file", o.listenTokenFile,
                   "Ask every request for the token in FILE (needed off 127.0.0.1)")
        ->type_name("FILE");
    app.add_option("--listen-name", o.listenNames,
                   "Also answer requests for host NAME (behind a proxy or DNS); repeatable")
        ->type_name("NAME");
    app.add_option("--mqtt", o.mqtt, "Publish to mqtt://HOST:PORT/PREFIX (or mqtts://)")
        ->type_name("URL");
    app.add_option("--mqtt-user", o.mqttUser, "User name for the broker")->type_name("USER");
    app.add_option("--mqtt-password-file", o.mqttPasswordFile,
                   "The password for the broker, from a file only its owner can read")
        ->type_name("FILE");
    app.add_option("--mqtt-cafile", o.mqttCaFile, "CA certificate to check an mqtts:// broker by")
        ->type_name("FILE");
    app.add_option("--history", o.history, "Keep the calls, pages and down times in FILE (SQLite)")
        ->type_name("FILE");
    app.add_option("--history-days", o.historyDays, "Days the history keeps (90)")
        ->type_name("DAYS")
        ->check(CLI::Range(1u, 36'500u));
    app.add_option("--on-page", o.pages.onPage,
                   "Run PROGRAM (a path, no shell) when a node starts paging; the page is in "
                   "KORVANE2_* variables")
        ->type_name("PROGRAM");
    app.add_option("--on-page-end", o.pages.onPageEnd,
                   "Run PROGRAM when a page ends, with KORVANE2_PAGE_OUTCOME")
        ->type_name("PROGRAM");
    app.add_flag("--on-page-at-start", o.pages.atStart,
                 "Run --on-page also for nodes already paging at the start");
    app.add_option("--on-page-timeout", o.pages.timeLimit,
                   "Seconds a run of --on-page or --on-page-end may take (30)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1u, 3600u));
    app.add_option("FILE", o.path, "The usernet file")->required();

    MqttSettings mqtt;
    try {
        app.parse(argc, argv);
        const bool pages = !o.pages.onPage.empty() || !o.pages.onPageEnd.empty();
        if (!o.textfile && !o.listen && !o.mqtt && !o.history && !pages) {
            throw CLI::ValidationError("outputs",
                                       "give at least one of --textfile, --listen, --mqtt, "
                                       "--history, --on-page, --on-page-end");
        }
        for (const auto& [name, program] :
             {std::pair{"--on-page", o.pages.onPage}, {"--on-page-end", o.pages.onPageEnd}}) {
            if (program.empty()) continue;
            if (const std::string why = PageCommands::CheckProgram(program); !why.empty()) {
                throw CLI::ValidationError(name, why);
            }
        }
        if (!o.mqtt && (!o.mqttUser.empty() || o.mqttPasswordFile || o.mqttCaFile)) {
            throw CLI::ValidationError("--mqtt-*", "only with --mqtt");
        }
        std::string error;
        if (o.mqtt && !ParseMqttUrl(*o.mqtt, mqtt, error)) throw CLI::ValidationError(error);
        if (o.mqttCaFile && !mqtt.tls)
            throw CLI::ValidationError("--mqtt-cafile", "only with mqtts://");
        if (o.mqttPasswordFile && o.mqttUser.empty()) {
            throw CLI::ValidationError("--mqtt-password-file", "needs --mqtt-user");
        }
        if (o.listen) {
            sockaddr_storage address{};
            socklen_t length = 0;
            if (!ParseListenAddress(*o.listen, address, length, error)) {
                throw CLI::ValidationError(error);
            }
            // Off this machine the page and the metrics are for whoever has the token.
            if (!IsLoopbackAddress(address) && !o.listenTokenFile) {
                throw CLI::ValidationError("--listen " + *o.listen +
                                           ": not a loopback address; that needs "
                                           "--listen-token-file");
            }
        }
        if (!o.listenNames.empty() && !o.listen)
            throw CLI::ValidationError("--listen-name", "only with --listen");
        for (const std::string& name : o.listenNames) {
            const bool plain =
                !name.empty() && name.find_first_not_of(
                                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     "0123456789-._") == std::string::npos;
            if (!plain)
                throw CLI::ValidationError("--listen-name " + name +
                                           ": a host name without a port (letters, digits, - . _)");
        }
        if (o.listenTokenFile && !o.listen) {
            throw CLI::ValidationError("--listen-token-file", "only with --listen");
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "korvane2-export: " << e.what() << "\n\n" << app.help();
        return kExitUsage;
    }

    // Before any thread starts, so that all of them leave the signals to us.
    const int stopFd = OpenStopSignals();
    if (stopFd < 0) {
        Complain("cannot take the stop signals");
        return kExitOutputFailed;
    }

    if (o.mqtt) {
        mqtt.user = o.mqttUser;
        if (o.mqttCaFile) mqtt.caFile = *o.mqttCaFile;
        std::string error;
        if (o.mqttPasswordFile && !ReadPasswordFile(*o.mqttPasswordFile, mqtt.password, error)) {
            Complain(error);
            return kExitBadSecret;
        }
        if (o.mqttCaFile && ::access(o.mqttCaFile->c_str(), R_OK) != 0) {
            Complain("--mqtt-cafile " + *o.mqttCaFile + ": " + std::strerror(errno));
            return kExitBadSecret;
        }
    }

    std::string listenToken;
    if (o.listenTokenFile) {
        std::string error;
        if (!ReadListenToken(*o.listenTokenFile, listenToken, error)) {
            Complain("--listen-token-file " + error);
            return kExitBadSecret;
        }
    }

    FollowState state;
    FollowStart(state, o.path);
    std::uint64_t readFailures = 0;
    SharedMetrics shared;
    NodeBoard board;  // the web page's view of the nodes, before the listener that serves it

    std::unique_ptr<HttpListener, void (*)(HttpListener*)> listener(nullptr, nullptr);
    if (o.listen) {
        std::vector<HttpRoute> routes;
        routes.push_back({"/metrics", [&shared](const HttpRequest&) {
                              HttpReply reply;
                              reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
                              reply.sharedBody = shared.Rendered(ObserveNow().epochSeconds);
                              return reply;
                          }});
        for (HttpRoute& route : WebRoutes(board)) routes.push_back(std::move(route));
        routes.push_back(HostRoute());
        if (o.history) {
            for (HttpRoute& route : HistoryRoutes(*o.history)) routes.push_back(std::move(route));
        }
        RequireToken(routes, listenToken);
        std::string error;
        listener = StartHttpListener(*o.listen, std::move(routes), error, {o.listenNames});
        if (!listener) {
            Complain(error);
            return kExitOutputFailed;
        }
        Complain("serving http://" + HttpListenerHost(*listener) + "/metrics");
        Complain("serving the page at http://" + HttpListenerHost(*listener) + "/");
    }

    std::shared_ptr<MqttOutput> broker;
    if (o.mqtt) {
        std::string error;
        broker = StartMqtt(mqtt, error);
        if (!broker) {
            Complain(error);
            return kExitBadSecret;
        }
        Complain("publishing to " + std::string(mqtt.tls ? "mqtts://" : "mqtt://") + mqtt.host +
                 ":" + std::to_string(mqtt.port) + "/" + mqtt.prefix);
    }

    std::unique_ptr<HistoryOutput> history;
    if (o.history) {
        history = std::make_unique<HistoryOutput>(*o.history, o.historyDays, Complain);
        std::string error;
        if (!history->Start(error)) {
            Complain("--history " + error);
            return kExitOutputFailed;
        }
        Complain("keeping the call history in " + *o.history);
    }
    std::unique_ptr<PageOutput> pager;
    if (!o.pages.onPage.empty() || !o.pages.onPageEnd.empty()) {
        pager = std::make_unique<PageOutput>(o.pages, Complain);
    }

    CallCounter counter;
    int rc = kExitOk;
    std::string reported;       // the file problem last reported
    std::string textfileError;  // the text file problem last reported
    bool textfileDirty = true;  // the text file is behind what was read
    bool firstTextfile = true;
    bool wasReadable = false;
    const auto interval = std::chrono::milliseconds(o.interval);
    auto due = std::chrono::steady_clock::now();
    for (;;) {
        const FollowPass pass = FollowOnce(state);
        const std::int64_t passTime = ObserveNow().epochSeconds;
        if (history) history->AfterPass(state, pass, passTime);
        if (pager) pager->AfterPass(state, pass, passTime);
        counter.AfterPass(state, pass, passTime);
        if (const std::uint64_t dropped = listener ? board.Update(state, pass) : 0) {
            Complain("/events: dropped " + std::to_string(dropped) +
                     " client(s) more than 1 MiB behind; they reconnect");
        }
        const bool readable = pass.problem == FollowProblem::None;
        if (!readable) ++readFailures;
        if (pass.message != reported) {
            Complain(pass.message.empty() ? o.path + ": readable again"
                                          : pass.message + " (still trying)");
            reported = pass.message;
        }
        // Every pass that fails counts one more failure to show.
        const bool changed =
            !pass.changed.empty() || !pass.removed.empty() || !readable || readable != wasReadable;
        wasReadable = readable;
        if (changed) {
            MetricsSnapshot snapshot = TakeMetricsSnapshot(state, readFailures, readable);
            snapshot.counts = counter.counts();
            shared.Set(std::move(snapshot));
            textfileDirty = true;
        }
        if (o.textfile && textfileDirty) {
            std::string error;
            if (WriteTextfile(*o.textfile, RenderMetrics(*shared.Get(), std::nullopt), error)) {
                textfileDirty = false;
                if (!textfileError.empty())
                    Complain("--textfile " + *o.textfile + ": written again");
                textfileError.clear();
            } else if (firstTextfile) {
                Complain(error);
                rc = kExitOutputFailed;
                break;
            } else if (error != textfileError) {
                Complain(error + " (still trying)");
                textfileError = error;
            }
            firstTextfile = false;
        }
        if (broker) {
            if (const std::string refused = MqttRefused(*broker); !refused.empty()) {
                Complain("--mqtt " + *o.mqtt + ": the broker refused the login: " + refused);
                rc = kExitOutputFailed;
                break;
            }
            std::vector<MqttMessage> messages;
            if (MqttTakeConnected(*broker)) {
                Complain("--mqtt: connected, publishing every node");
                messages.push_back({MqttStatusTopic(mqtt), "online"});
                for (unsigned k = 1; k <= state.nodes.size(); ++k) {
                    if (FollowKnown(state, k))
                        messages.push_back({MqttNodeTopic(mqtt, k), NodeJson(state, k)});
                }
            } else {
                for (unsigned k : pass.removed) messages.push_back({MqttNodeTopic(mqtt, k), ""});
                for (unsigned k : pass.changed) {
                    messages.push_back({MqttNodeTopic(mqtt, k), NodeJson(state, k)});
                }
            }
            MqttPublish(*broker, messages);
        }
        due += interval;
        const auto now = std::chrono::steady_clock::now();
        if (due < now) due = now;
        if (WaitForPass(stopFd, -1, due) != PassWait::Due) break;
    }
    if (pager) pager->Stop();
    if (history) history->Stop();
    if (broker) StopMqtt(*broker);
    board.Close();  // streams end, so the listener's threads can
    listener.reset();
    FollowStop(state);
    return rc;
}
