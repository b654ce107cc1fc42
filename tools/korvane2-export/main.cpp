// korvane2-export: follows a usernet file and feeds the monitoring systems a
// sysop already runs: a Prometheus text file for node_exporter, /metrics and
// a web page for Prometheus and the browser, and MQTT. Read-only; one per host.
#include <malloc.h>
#include <poll.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/version.h"
#include "call_counter.h"
#include "export_log.h"
#include "export_output.h"
#include "feed/follow.h"
#include "feed/follow_pacer.h"
#include "feed/pass_wait.h"
#include "history_output.h"
#include "hub_output.h"
#include "listener_output.h"
#include "log_relay.h"
#include "metrics_text.h"
#include "mqtt_output.h"
#include "page_output.h"
#include "platform/dos/observed_time.h"
#include "ready_notice.h"
#include "textfile_output.h"
#include "usage_error.h"
#include "usernet/display_class.h"
#include "web/host_route.h"
#include "web/host_summary.h"

namespace {

using OutputList = std::vector<std::unique_ptr<ExportOutput>>;

// How long the last lines of the log may take to go out at the end.
constexpr auto kLogDrain = std::chrono::milliseconds(200);

// Every output the exporter has; each brings its own options.
OutputList AllOutputs(HubOutput*& hubOut) {
    OutputList outputs;
    auto history = std::make_unique<HistoryOutput>();
    const HistoryOutput* kept = history.get();  // lives as long as the list, as do the others
    auto hubSlot = std::make_shared<HubOutput*>(nullptr);
    auto listening = std::make_unique<ListenerOutput>(
        [kept] { return kept->Path(); },
        [hubSlot] {
            HubOutput* hub = *hubSlot;
            if (!hub->Wanted()) return ListenerOutput::HubPage{};
            return ListenerOutput::HubPage{&hub->Board(), hub->Alone()};
        });
    const ListenerOutput* listener = listening.get();
    auto hub = std::make_unique<HubOutput>([listener] { return listener->Wanted(); });
    *hubSlot = hub.get();
    hubOut = hub.get();
    // The hub first: its hosts file and logins are read before anything listens.
    outputs.push_back(std::move(hub));
    outputs.push_back(std::make_unique<TextfileOutput>());
    outputs.push_back(std::move(listening));
    outputs.push_back(std::make_unique<MqttOutput>());
    outputs.push_back(std::move(history));
    outputs.push_back(std::make_unique<PageOutput>());
    return outputs;
}

struct Options {
    unsigned interval = 1000;
    MetricsNodes metricsNodes = MetricsNodes::Busy;
    unsigned hungAfterMinutes = kDefaultHungAfterMinutes;
    std::string path;
};

// "--textfile, --listen, --mqtt": the options that ask for an output.
std::string OutputNames(const OutputList& outputs) {
    std::string names;
    for (const auto& output : outputs) {
        if (!output->Standalone()) continue;
        names += std::string(names.empty() ? "" : ", ") + output->OptionName();
    }
    return names;
}

// The checks that span the outputs; each output checks its own options.
void CheckOptions(const OutputList& outputs) {
    bool any = false;
    for (const auto& output : outputs) {
        any = any || output->Wanted();
        output->CheckOptions();
    }
    if (!any) {
        throw CLI::ValidationError("no output asked for: give at least one of " +
                                   OutputNames(outputs));
    }
}

// Parses the command line into options and outputs. Empty to go on, else the
// status to exit with (help, version, or a usage error).
// Without a usernet file only the hub can work, and only outputs that need
// no file may be asked for.
void CheckFileOptions(const Options& o, const OutputList& outputs, HubOutput& hub) {
    hub.SetAlone(o.path.empty());
    if (!o.path.empty()) return;
    for (const auto& output : outputs) {
        if (output->Wanted() && output->NeedsFile()) {
            throw CLI::ValidationError(output->OptionName(),
                                       "needs the usernet FILE (--hosts alone has none)");
        }
    }
}

std::optional<int> ParseCommandLine(int argc, char** argv, Options& o, OutputList& outputs,
                                    HubOutput& hub) {
    CLI::App app{
        "Follows a BBS usernet file, read-only, and exports its nodes to the outputs "
        "asked for: a Prometheus text file for node_exporter, /metrics for Prometheus "
        "with a live web page of the nodes, MQTT.",
        "korvane2-export"};
    app.set_version_flag("--version", "korvane2-export " KORVANE_VERSION);
    app.add_option("--interval", o.interval, "Milliseconds between reads of the file (1000)")
        ->type_name("MS")
        ->check(CLI::Range(1u, 86'400'000u));
    app.add_option("--hung-after", o.hungAfterMinutes,
                   "Minutes after which a node with a caller whose record has not been updated is "
                   "in the class probably_hung (30; 0 never)")
        ->type_name("MIN")
        ->check(CLI::Range(0u, 1440u));
    const std::map<std::string, MetricsNodes> metricsNodes{
        {"all", MetricsNodes::All}, {"busy", MetricsNodes::Busy}, {"none", MetricsNodes::None}};
    std::string metricsNodesName = "busy";
    app.add_option("--metrics-nodes", metricsNodesName,
                   "The nodes with series of their own in the metrics: all, busy (neither free "
                   "nor down) or none; the counts per class are there whatever the choice (busy)")
        ->type_name("WHICH")
        ->check(CLI::IsMember({"all", "busy", "none"}));
    for (const auto& output : outputs) output->AddOptions(app);
    app.add_option("FILE", o.path, "The usernet file (may be left out with --hosts)");
    app.footer("Give at least one of " + OutputNames(outputs) +
               "; any of them may go together.\n"
               "The page: with --listen, http://ADDR:PORT/ shows every node live in the browser "
               "(/events streams the changes, /api/nodes gives them as JSON; /api/summary and "
               "/events?summary give the host's summary).\n"
               "The hub: with --hosts FILE and --listen, /hosts shows every host of FILE live "
               "(/api/hosts, /events?hosts); without a usernet file it is all that is served.\n"
               "Exit status:\n"
               "  0   stopped by SIGTERM or SIGINT\n"
               "  1   an output cannot work\n"
               "  2   a secret or TLS file that cannot be read or used, or is readable by others\n"
               "  64  a usage error\n"
               "See korvane2-export(1).");
    try {
        app.parse(argc, argv);
        if (o.path.empty() && !hub.Wanted()) throw CLI::RequiredError("FILE");
        CheckOptions(outputs);
        CheckFileOptions(o, outputs, hub);
        o.metricsNodes = metricsNodes.at(metricsNodesName);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return ReportUsageError(app, e);
    }
    return std::nullopt;
}

// The follow core's passes, turned into what every output is given.
class PassRunner {
  public:
    PassRunner(const std::string& path, MetricsNodes metricsNodes, unsigned hungAfterMinutes)
        : path_(path), metricsNodes_(metricsNodes) {
        FollowStart(state_, path, hungAfterMinutes);
    }
    ~PassRunner() { FollowStop(state_); }
    const FollowState& State() const { return state_; }
    std::optional<std::chrono::steady_clock::time_point> SummaryOwedAt() const {
        return summary_.OwedAt();
    }

    // One pass, handed to each output in turn; a failure ends the run.
    ExportResult RunOnce(const std::vector<ExportOutput*>& outputs) {
        const FollowPass pass = FollowOnce(state_);
        const bool readable = pass.problem == FollowProblem::None;
        if (!readable) ++readFailures_;
        if (pass.message != reported_) {
            ExportLog(pass.message.empty() ? path_ + ": readable again"
                                           : pass.message + " (still trying)");
            reported_ = pass.message;
        }
        // Every pass that fails counts one more failure to show.
        const bool changed =
            !pass.changed.empty() || !pass.removed.empty() || !readable || readable != wasReadable_;
        wasReadable_ = readable;
        const std::int64_t now = ObserveNow().epochSeconds;
        counter_.AfterPass(state_, pass, now);  // counts change only with the nodes
        if (changed) {
            MetricsSnapshot snapshot =
                TakeMetricsSnapshot(state_, readFailures_, readable, metricsNodes_);
            snapshot.counts = counter_.counts();
            metrics_ = std::make_shared<const MetricsSnapshot>(std::move(snapshot));
        }
        const bool summaryChanged =
            summary_.AfterPass(state_, pass, now, std::chrono::steady_clock::now());
        const ExportPass view{state_,          pass,          metrics_, changed, now,
                              summary_.Json(), summaryChanged};
        for (ExportOutput* output : outputs) {
            if (ExportResult failed = output->AfterPass(view)) return failed;
        }
        return std::nullopt;
    }

  private:
    std::string path_;
    MetricsNodes metricsNodes_;
    FollowState state_;
    std::uint64_t readFailures_ = 0;
    std::string reported_;  // the file problem last reported
    bool wasReadable_ = false;
    CallCounter counter_;  // the calls and pages /metrics counts
    std::shared_ptr<const MetricsSnapshot> metrics_ = std::make_shared<const MetricsSnapshot>();
    HostSummaryTracker summary_{HostName()};
};

// Passes every interval until a stop signal or an output's failure.
int RunPasses(const Options& o, const std::vector<ExportOutput*>& outputs, int stopFd,
              ReadyNotice& ready) {
    PassRunner runner(o.path, o.metricsNodes, o.hungAfterMinutes);
    FollowPacer pacer(o.path, std::chrono::milliseconds(o.interval));
    const auto wanted = [&outputs] {
        for (const ExportOutput* output : outputs) {
            if (output->WantsPass()) return true;
        }
        return false;
    };
    for (;;) {
        if (ExportResult failed = runner.RunOnce(outputs)) {
            ExportLog(failed->message);
            return failed->status;
        }
        ready.AfterFirstPass();
        // A summary change held back goes out when it may, not at an interval.
        const PassWait wait =
            pacer.Next(runner.State(), stopFd, -1, wanted, runner.SummaryOwedAt());
        if (wait != PassWait::Due && wait != PassWait::Changed) return kExitOk;
    }
}

// The hub alone, with no file to pass over: serves until a stop signal.
int RunAlone(int stopFd, ReadyNotice& ready) {
    ready.AfterFirstPass();
    for (;;) {
        pollfd stop{stopFd, POLLIN, 0};
        if (poll(&stop, 1, -1) > 0) return kExitOk;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The large texts (a 65535-node file's JSON is about 17 MB, its /metrics
    // 15 MB with every busy node) come from and go back to the system whole: left to itself the
    // allocator keeps freed ones for reuse, and the process stays at its peak.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    Options o;
    HubOutput* hub = nullptr;
    OutputList outputs = AllOutputs(hub);
    if (const std::optional<int> done = ParseCommandLine(argc, argv, o, outputs, *hub)) {
        return *done;
    }

    // Before any thread starts: both change what the whole process has.
    ReadyNotice ready;
    const int stopFd = OpenStopSignals();
    if (stopFd < 0) {
        ExportLog("cannot take the stop signals");
        return kExitOutputFailed;
    }
    if (std::string error; !StartLogRelay(error)) ExportLog(error);
    std::vector<ExportOutput*> started;
    int rc = kExitOk;
    for (const auto& output : outputs) {
        if (!output->Wanted()) continue;
        if (ExportResult failed = output->Start()) {
            ExportLog(failed->message);
            rc = failed->status;
            break;
        }
        started.push_back(output.get());
    }
    if (rc == kExitOk) {
        rc = hub->Alone() ? RunAlone(stopFd, ready) : RunPasses(o, started, stopFd, ready);
    }
    for (auto it = started.rbegin(); it != started.rend(); ++it) (*it)->Stop();
    DrainLogRelay(kLogDrain);
    return rc;
}
