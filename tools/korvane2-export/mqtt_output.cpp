/*
 * Turns each pass over the followed node file into retained broker messages. The options are
 * checked first without side effects, then Start parses the URL again into settings_, reads the
 * secrets and sets the client connecting. After that AfterPass sends either the full picture, on
 * the first pass after a connect, or just what changed. clearStale_ carries the cleaning up of old
 * node topics across passes, until the broker's list and the node count are both there.
 */
#include "mqtt_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "export_log.h"
#include "feed/follow_node_json.h"

namespace {

// k counts from 1 while state.nodes counts from 0, so k must lie in 1 to nodes.size().
std::string NodeJson(const FollowState& state, unsigned k) {
    std::string out;
    AppendFollowNodeJson(out, k, state.nodes[k - 1], state.hungAfterMinutes);
    return out;
}

// The summary's text as a message: without the line break that ends it.
std::string SummaryPayload(const std::string& json) {
    // "{}\n" has size 3 and gives substr(0, 2), "{}". The empty test comes first because back() on
    // an empty string is undefined.
    return json.substr(0, json.size() - (!json.empty() && json.back() == '\n' ? 1 : 0));
}

}  // namespace

void MqttOutput::AddOptions(CLI::App& app) {
    app.add_option("--mqtt", url_, "Publish every node to mqtt://HOST:PORT/PREFIX (or mqtts://)")
        ->type_name("URL");
    app.add_option("--mqtt-user", user_, "User name for the broker")->type_name("USER");
    app.add_option("--mqtt-password-file", passwordFile_,
                   "The password for the broker, from a file only its owner can read")
        ->type_name("FILE");
    app.add_option("--mqtt-cafile", caFile_, "CA certificate to check an mqtts:// broker by")
        ->type_name("FILE");
}

void MqttOutput::CheckOptions() const {
    if (!url_) {
        // user_ is a plain string, so an empty name counts as none given.
        if (!user_.empty() || passwordFile_ || caFile_) {
            throw CLI::ValidationError("--mqtt-*", "only with --mqtt");
        }
        return;
    }
    // Parsed into a local because this method is const; Start fills settings_.
    MqttSettings settings;
    std::string error;
    if (!ParseMqttUrl(*url_, settings, error)) throw CLI::ValidationError(error);
    // Has to follow the parse, which sets tls from the URL's scheme.
    if (caFile_ && !settings.tls) throw CLI::ValidationError("--mqtt-cafile", "only with mqtts://");
    if (passwordFile_ && user_.empty()) {
        throw CLI::ValidationError("--mqtt-password-file", "needs --mqtt-user");
    }
}

ExportResult MqttOutput::Start() {
    std::string error;
    ParseMqttUrl(*url_, settings_, error);  // checked with the options
    settings_.user = user_;
    if (caFile_) settings_.caFile = *caFile_;
    if (passwordFile_ && !ReadPasswordFile(*passwordFile_, settings_.password, error)) {
        return ExportFailure{kExitBadSecret, error};
    }
    // Asked before the client starts, so that the message can name the file and the system's
    // reason.
    if (caFile_ && ::access(caFile_->c_str(), R_OK) != 0) {
        return ExportFailure{kExitBadSecret,
                             "--mqtt-cafile " + *caFile_ + ": " + std::strerror(errno)};
    }
    ExportLog("publishing to " + std::string(settings_.tls ? "mqtts://" : "mqtt://") +
              settings_.host + ":" + std::to_string(settings_.port) + "/" + settings_.prefix);
    // Returns before any connection is made: a broker that is down does not fail the start, only
    // settings that cannot be used do.
    client_ = StartMqtt(settings_, error);
    if (!client_) return ExportFailure{kExitBadSecret, error};
    return std::nullopt;
}

// A connect to publish everything after, the broker's retained nodes to
// clear, or a fault to end with.
bool MqttOutput::WantsPass() const {
    return client_ && MqttHasNews(*client_, clearStale_);
}

ExportResult MqttOutput::AfterPass(const ExportPass& pass) {
    // Faults come first and end the exporter; a connection that is merely lost is no fault here,
    // and the client goes on trying.
    if (const std::optional<MqttFault> fault = MqttFaulted(*client_)) {
        if (fault->refused) {
            return ExportFailure{
                kExitOutputFailed,
                "--mqtt " + *url_ + ": the broker refused the login: " + fault->reason};
        }
        return ExportFailure{kExitUsage, "--mqtt: no TLS with " + settings_.host + ":" +
                                             std::to_string(settings_.port) + " (" + fault->reason +
                                             "); a broker without TLS takes mqtt://, and "
                                             "--mqtt-cafile must name the CA of its certificate"};
    }
    const FollowState& state = pass.state;
    std::vector<MqttMessage> messages;
    // True only once per connect, so this pass must queue everything. Changes queued while
    // disconnected were dropped, and the change lists alone would leave gaps at the broker.
    if (MqttTakeConnected(*client_)) {
        for (unsigned k = 1; k <= state.nodes.size(); ++k) {
            if (FollowKnown(state, k)) {
                messages.push_back({MqttNodeTopic(settings_, k), NodeJson(state, k)});
            }
        }
        if (pass.summary) {
            messages.push_back({MqttSummaryTopic(settings_), SummaryPayload(*pass.summary)});
        }
        // Set at every connect, since what the broker retains has to be compared anew.
        clearStale_ = true;
    } else {
        // pass.summary is used unchecked here: a pass that sets summaryChanged must carry a
        // summary.
        if (pass.summaryChanged) {
            messages.push_back({MqttSummaryTopic(settings_), SummaryPayload(*pass.summary)});
        }
        // Clearings go into the list ahead of the changes, so a node in both ends with its new
        // JSON.
        for (unsigned k : pass.pass.removed) messages.push_back({MqttNodeTopic(settings_, k), ""});
        for (unsigned k : pass.pass.changed) {
            messages.push_back({MqttNodeTopic(settings_, k), NodeJson(state, k)});
        }
    }
    // Nodes the broker kept from before (a file that shrank while it was
    // away, an earlier run on a larger file) go once the node count is known.
    if (clearStale_ && state.haveHeader) {
        // Without a value the list is not complete yet; clearStale_ stays set and a later pass
        // asks again.
        if (const auto retained = MqttTakeRetainedNodes(*client_)) {
            for (unsigned k : *retained) {
                // With nodes 1 to 8 retained and 5 in the file, 6, 7 and 8 are cleared.
                if (k > state.nodes.size()) messages.push_back({MqttNodeTopic(settings_, k), ""});
            }
            clearStale_ = false;
        }
    }
    MqttPublish(*client_, messages);
    return std::nullopt;
}

void MqttOutput::Stop() {
    // client_ is null when Start failed before or in StartMqtt.
    if (client_) StopMqtt(*client_);
}
