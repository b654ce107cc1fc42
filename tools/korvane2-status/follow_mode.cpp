/*
 * Follows a usernet file in a loop: a pass compares the file with the FollowState kept between
 * passes, the changes become text, the text goes out, and the pacer waits until the next pass is
 * due. The stop descriptor goes into the writes and the wait, so a signal ends the loop even while
 * output is blocked. Problems with the file go to standard error and do not end the loop; a failed
 * write to standard output does.
 */
#include "follow_mode.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "feed/follow.h"
#include "feed/follow_node_json.h"
#include "feed/follow_pacer.h"
#include "feed/pass_wait.h"
#include "feed/stoppable_write.h"
#include "platform/text/json_string.h"
#include "status_report.h"
#include "usernet/node_text.h"

namespace {

// Standard error may be a pipe nobody reads: a stop signal still ends the
// wait for it.
void Complain(const std::string& text, int stopFd) {
    const std::string line = "korvane2-status: " + text + "\n";
    WriteUnlessStopped(STDERR_FILENO, line.data(), line.size(), stopFd);
}

// Writes all of text to standard output. Empty to go on, else the status to
// end with: 0 for a stop signal or a reader that has gone (it asked for no
// more), 1 for any other failure, which is said first.
std::optional<int> WriteOut(const std::string& text, int stopFd) {
    const StoppableWrite w = WriteUnlessStopped(STDOUT_FILENO, text.data(), text.size(), stopFd);
    if (w.end == StoppableWriteEnd::Written) return std::nullopt;
    if (w.end == StoppableWriteEnd::Stopped || w.error == EPIPE) return kExitOk;
    Complain(std::string("cannot write to standard output: ") + std::strerror(w.error), stopFd);
    return kExitFailure;
}

void AppendChanges(std::string& out, const FollowState& state, const FollowPass& pass, bool json,
                   const ObservedTime& now) {
    // Only the number of a removed node is used: state.nodes already has the new, smaller size,
    // which the text line reports.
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
        // Nodes count from 1 and the vector from 0, so node 3 is state.nodes[2].
        const FollowNode& node = state.nodes[k - 1];
        if (json) {
            AppendFollowNodeJson(out, k, node, state.hungAfterMinutes);
        } else {
            out += node.observed.rfc3339;
            out += ' ';
            AppendStatusLine(out, k, node.record);
        }
        out += '\n';
    }
}

}  // namespace

int RunFollow(const std::string& path, bool json, unsigned intervalMs, unsigned hungAfterMinutes) {
    const int stopFd = OpenStopSignals();
    if (stopFd < 0) {
        // There is no stop descriptor to watch yet, hence -1.
        Complain("cannot take the stop signals", -1);
        return kExitFailure;
    }
    FollowState state;
    FollowStart(state, path, hungAfterMinutes);
    std::string reported;  // the problem last written to standard error
    std::string out;
    int rc = kExitOk;
    FollowPacer pacer(path, std::chrono::milliseconds(intervalMs));
    for (;;) {
        const FollowPass pass = FollowOnce(state);
        // A problem is said when its text changes, not on each pass. An empty message after a
        // problem means the file can be read again; reported starts empty, so a good first pass
        // says nothing.
        if (pass.message != reported) {
            if (!pass.message.empty()) {
                Complain(pass.message + " (still trying)", stopFd);
            } else {
                Complain(path + ": readable again", stopFd);
            }
            reported = pass.message;
        }
        if (!pass.changed.empty() || !pass.removed.empty()) {
            out.clear();
            // Removal lines take the time of the first changed node, so they agree with its own
            // line. When a pass has only removals, there is no such node and the clock is read
            // here.
            AppendChanges(
                out, state, pass, json,
                pass.changed.empty() ? ObserveNow() : state.nodes[pass.changed[0] - 1].observed);
            if (const std::optional<int> end = WriteOut(out, stopFd)) {
                rc = *end;
                break;
            }
        }
        const PassWait wait = pacer.Next(state, stopFd, STDOUT_FILENO);
        // Due and Changed both lead to another pass. Other results end the loop with rc still
        // kExitOk.
        if (wait != PassWait::Due && wait != PassWait::Changed) break;
    }
    FollowStop(state);
    ::close(stopFd);
    return rc;
}
