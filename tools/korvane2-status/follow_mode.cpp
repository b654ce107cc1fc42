#include "follow_mode.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "feed/follow.h"
#include "feed/follow_pacer.h"
#include "feed/node_text.h"
#include "feed/pass_wait.h"
#include "platform/dos/full_io.h"
#include "status_report.h"

namespace {

// Writes all of text to standard output; false once the reader has gone.
bool WriteOut(const std::string& text) {
    return WriteFull(STDOUT_FILENO, text.data(), text.size()).count == text.size();
}

void Complain(const std::string& text) {
    std::fprintf(stderr, "korvane2-status: %s\n", text.c_str());
    std::fflush(stderr);
}

void AppendChanges(std::string& out, const FollowState& state, const FollowPass& pass, bool json,
                   const ObservedTime& now) {
    for (unsigned k : pass.removed) {
        if (json) {
            out += "{\"node\":" + std::to_string(k) + ",\"removed\":true,\"observed_at\":";
            AppendJsonString(out, now.rfc3339);
            out += "}\n";
        } else {
            out += now.rfc3339 + " Node " + std::to_string(k) + ": removed (the file now has " +
                   std::to_string(state.nodes.size()) + " nodes)\n";
        }
    }
    for (unsigned k : pass.changed) {
        const FollowNode& node = state.nodes[k - 1];
        if (json) {
            AppendFollowNodeJson(out, k, node);
        } else {
            out += node.observed.rfc3339;
            out += ' ';
            AppendStatusLine(out, k, node.record);
        }
        out += '\n';
    }
}

}  // namespace

int RunFollow(const std::string& path, bool json, unsigned intervalMs) {
    const int stopFd = OpenStopSignals();
    if (stopFd < 0) {
        Complain("cannot take the stop signals");
        return kExitFailure;
    }
    FollowState state;
    FollowStart(state, path);
    std::string reported;  // the problem last written to standard error
    std::string out;
    FollowPacer pacer(path, std::chrono::milliseconds(intervalMs));
    for (;;) {
        const FollowPass pass = FollowOnce(state);
        if (pass.message != reported) {
            if (!pass.message.empty()) {
                Complain(pass.message + " (still trying)");
            } else {
                Complain(path + ": readable again");
            }
            reported = pass.message;
        }
        if (!pass.changed.empty() || !pass.removed.empty()) {
            out.clear();
            AppendChanges(
                out, state, pass, json,
                pass.changed.empty() ? ObserveNow() : state.nodes[pass.changed[0] - 1].observed);
            if (!WriteOut(out)) break;
        }
        const PassWait wait = pacer.Next(state, stopFd, STDOUT_FILENO);
        if (wait != PassWait::Due && wait != PassWait::Changed) break;
    }
    FollowStop(state);
    ::close(stopFd);
    return kExitOk;
}
