/*
 * Carries out one action on the tagged nodes, and takes such a batch back. The records are read
 * before the question is asked, and those same images go to the commits as what each record must
 * still hold, so the answer applies to what was asked about. Nodes that drop out on the way are
 * collected by reason and named in one report at the end. The commits run between
 * BeginMonitorBatch and EndMonitorBatch, which is what lets undo treat them as one action.
 */
#include "shell/tagged_actions.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/error.h"
#include "dialogs/broadcast_dialog.h"
#include "monitor/monitor_commit.h"
#include "monitor/record_update.h"
#include "monitor/replaced_file.h"
#include "platform/dos/doscalls.h"
#include "shell/node_actions.h"
#include "shell/node_view.h"
#include "usernet/record_changes.h"
#include "usernet/usernet_reader.h"

namespace {

// Nodes named in a question or a report before "and N more".
constexpr std::size_t kNamedInQuestion = 3;
constexpr std::size_t kNamedInReport = 8;

std::string CallerOf(const RecordImage& image) {
    const NodeRecord record = DecodeNodeRecord(image);
    std::string name = FieldText(record.name, sizeof record.name);
    return name.empty() ? "no caller" : name;
}

std::string Count(std::size_t n) {
    return std::to_string(n);
}

// Names at most kNamedInReport nodes and counts the rest: eleven nodes give eight names and " and
// 3 more".
std::string NodeNames(const std::vector<unsigned>& nodes) {
    std::string text;
    for (std::size_t i = 0; i < nodes.size() && i < kNamedInReport; ++i) {
        if (i > 0) text += ", ";
        text += "node " + std::to_string(nodes[i]);
    }
    if (nodes.size() > kNamedInReport)
        text += " and " + Count(nodes.size() - kNamedInReport) + " more";
    return text;
}

// An empty list adds nothing, not even its heading, so a report that is still empty at the end
// means there is nothing to tell. The "\r" goes in only between sections.
void AddReport(std::string& report, const char* what, const std::vector<unsigned>& nodes) {
    if (nodes.empty()) return;
    if (!report.empty()) report += "\r";
    report += what;
    report += "\r  " + NodeNames(nodes);
}

}  // namespace

void RunTaggedAction(HWND client, const TaggedAction& action) {
    ProbeReadAccess();
    FollowReplacedUsernetFile();  // a new file brings a new list, and no tags
    // Read after the file has been followed, since taking up a new one drops the tags.
    const std::vector<unsigned> tagged = NodeViewTaggedNodes();
    if (tagged.empty()) {
        ShowError("The tags went with the old usernet file: tag the nodes again.");
        return;
    }
    // Each record as the question is asked about it.
    std::vector<std::pair<unsigned, RecordImage>> asked;
    std::vector<unsigned> unreadable;
    for (const unsigned k : tagged) {
        RecordImage image{};
        // The node number is tested first, so no offset is worked out for a node beyond the
        // current count.
        if (k > g_app.nodeCount ||
            ReadRecordGuardedWaiting(g_app.usernetFile, RecordOffset(g_app.nodeCount, k), image,
                                     kRecordLockWaitMs) != RecordRead::Whole) {
            unreadable.push_back(k);
            // A wait cut short by the program's end also comes back as not Whole, so leave here
            // without putting a question.
            if (DosStopRequested()) return;
            continue;
        }
        // The image is kept beside its number: the question takes the caller's name from it and
        // the commit compares against it.
        asked.emplace_back(k, image);
    }
    // With nothing readable there is nothing to ask about, so the report stands in for the
    // question.
    if (asked.empty()) {
        std::string report;
        AddReport(report, "No tagged node could be read:", unreadable);
        ShowError(report.c_str());
        return;
    }
    const std::string many =
        Count(asked.size()) + (asked.size() == 1 ? " tagged node" : " tagged nodes");
    // Stays without a value unless the action broadcasts; giving up the text dialog ends the whole
    // action with nothing written.
    std::optional<std::string> message;
    if (action.broadcast) {
        std::string text;
        if (!AskBroadcastText(client, "Message to " + many + ":", text)) return;
        message = std::move(text);
    }
    std::string question = std::string(action.question) + " " + many + action.questionEnd + "\r";
    // Five readable nodes give three with their callers, then " and 2 more".
    for (std::size_t i = 0; i < asked.size() && i < kNamedInQuestion; ++i) {
        if (i > 0) question += ", ";
        question +=
            "node " + std::to_string(asked[i].first) + " (" + CallerOf(asked[i].second) + ")";
    }
    if (asked.size() > kNamedInQuestion) {
        question += " and " + Count(asked.size() - kNamedInQuestion) + " more";
    }
    // Unreadable nodes are named before the answer is given, as they are not part of the number
    // asked about.
    if (!unreadable.empty()) question += "\r(" + NodeNames(unreadable) + ": cannot be read)";
    if (message) question += "\r" + *message;
    if (!AskYesNo(client, question)) return;

    if (!ProbeWriteAccess()) return;  // a file open for reading only
    std::vector<unsigned> changed;
    std::vector<unsigned> busy;
    std::vector<unsigned> failed;
    // From here to EndMonitorBatch the loop is left only by break, never by return, so the batch
    // is closed even when the program is to end.
    BeginMonitorBatch();
    for (const auto& [k, image] : asked) {
        // Each node has its own commit, so one that is refused does not hold back the others, and
        // those already written stay written.
        const CommitResult result =
            CommitRecord(MonitorTarget(), k, image,
                         UnchangedActionChange(image, action.status, message), "action");
        switch (result.outcome) {
            case CommitOutcome::Written:
                FinishMonitorCommit(k, result);  // kept for undo with the batch
                break;
            case CommitOutcome::RecordChanged:
                changed.push_back(k);
                break;
            case CommitOutcome::LockNotHad:
                busy.push_back(k);
                break;
            default:
                failed.push_back(k);
                break;
        }
        // Nodes not yet reached are left unwritten.
        if (DosStopRequested()) break;
    }
    EndMonitorBatch();
    if (DosStopRequested()) return;
    std::string report;
    AddReport(report, "Left alone, changed since the question:", changed);
    AddReport(report, "Left alone, being updated (the lock was not had):", busy);
    AddReport(report, "Not written (Error updating file!):", failed);
    AddReport(report, "Left alone, could not be read:", unreadable);
    // A batch in which every node was written ends without a message.
    if (!report.empty()) ShowError(report.c_str());
}

void RunTaggedUndo(HWND client) {
    const unsigned count = UndoableCount();
    if (!AskYesNo(client, "Put the " + std::to_string(count) +
                              " nodes of the last tagged action back as they were before it?")) {
        return;
    }
    // Filled by UndoLastWrite with the nodes it did not put back, for the report below.
    std::vector<unsigned> leftAlone;
    const UndoOutcome outcome = UndoLastWrite(&leftAlone);
    if (outcome == UndoOutcome::ChangedSince || outcome == UndoOutcome::FileChangedSince) {
        std::string report;
        AddReport(report,
                  outcome == UndoOutcome::ChangedSince
                      ? "Left as they are, changed since that write:"
                      : "Left as they are, the usernet file having been replaced or\r"
                        "given another node count since that write:",
                  leftAlone);
        ShowError(report.c_str());
    }
}
