// One output of the exporter (the text file, the listener with its page, MQTT,
// ...): it brings its own options, starts before the first pass, takes each
// pass's changes and stops. main only builds the list and runs the passes, so
// a new output is a file of its own and one line where the list is built.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "feed/follow.h"
#include "metrics_text.h"

// Exit statuses, as the man page lists them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitOutputFailed = 1;  // cannot listen or write, or the broker refused us
inline constexpr int kExitBadSecret = 2;     // a password, token or CA file that cannot be used
inline constexpr int kExitUsage = 64;

// What ends the exporter: the status to exit with and the line to log.
struct ExportFailure {
    int status = kExitOutputFailed;
    std::string message;
};
using ExportResult = std::optional<ExportFailure>;  // empty: all is well

// One pass of the follow core as every output sees it.
struct ExportPass {
    const FollowState& state;
    const FollowPass& pass;
    // The metrics as of this pass, and whether they differ from the last
    // pass's (a failed read always counts as a difference: it is counted).
    std::shared_ptr<const MetricsSnapshot> metrics;
    bool metricsChanged = false;
    std::int64_t epochSeconds = 0;  // when the pass read the file
    // The host's summary (its JSON text) as of this pass, and whether it is
    // new: made once, sent by every output that has it.
    std::shared_ptr<const std::string> summary;
    bool summaryChanged = false;
};

class ExportOutput {
  public:
    virtual ~ExportOutput() = default;

    // The option that asks for this output, as --help and errors name it.
    virtual const char* OptionName() const = 0;
    virtual void AddOptions(CLI::App& app) = 0;
    // Whether the command line asked for this output.
    virtual bool Wanted() const = 0;
    // After parsing, for every output, wanted or not: throws
    // CLI::ValidationError for options that do not go together.
    virtual void CheckOptions() const {}
    // Whether it is one of the outputs of which at least one must be asked
    // for: not the hub, which needs the listener.
    virtual bool Standalone() const { return true; }
    // Whether it has work only with a usernet file: all but the hub and the
    // listener that serves its page, which may run without one.
    virtual bool NeedsFile() const { return true; }

    // Reads what it needs (secrets, certificates) and starts; before any pass.
    virtual ExportResult Start() = 0;
    // After every pass, on the exporter's one thread.
    virtual ExportResult AfterPass(const ExportPass& pass) = 0;
    // Asked at each interval while the file looks as the last pass saw it
    // (a write wakes the passes itself): true when the output has work of
    // its own for a pass now.
    virtual bool WantsPass() const { return false; }
    // At the end, in the reverse order of the starts.
    virtual void Stop() = 0;
};
