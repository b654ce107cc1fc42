#include "shell/node_actions.h"

#include <cstddef>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/error.h"
#include "app/product.h"
#include "dialogs/broadcast_dialog.h"
#include "monitor/monitor_commit.h"
#include "monitor/node_action.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "shell/node_view.h"
#include "shell/tagged_actions.h"
#include "shell/watch_only.h"
#include "usernet/node_action_table.h"

namespace {

using NodeAction = NodeActionEntry;

// The table is searched before this key, so a row using U would hide undo.
constexpr char kUndoKey = 'U';

// Action i of the table is command IDM_NODE_ACTION_FIRST + i.
const NodeAction* ActionOf(USHORT command) {
    if (command < IDM_NODE_ACTION_FIRST) return nullptr;
    const std::size_t at = command - IDM_NODE_ACTION_FIRST;
    return at < kNodeActions.size() ? &kNodeActions[at] : nullptr;
}

// "node 5 (BOB SMITH)", or "node 5 (no caller)" for an empty name.
std::string NodeAndCaller(unsigned k, const RecordImage& image) {
    const NodeRecord record = DecodeNodeRecord(image);
    std::string name = FieldText(record.name, sizeof record.name);
    if (name.empty()) name = "no caller";
    return "node " + std::to_string(k) + " (" + name + ")";
}

}  // namespace

bool AskYesNo(HWND client, const std::string& question) {
    // No is the default, and nothing typed before the box showed answers it.
    return WinMessageBox(HWND_DESKTOP, client, question.c_str(), kProductTitle, 0,
                         MB_YESNO | MB_DEFBUTTON2 | MB_QUERY | MB_MOVEABLE) == MBID_YES;
}

namespace {

// Returns 0 after telling the sysop to select a node, so a caller only has to stop.
unsigned SelectedNodeOrSay() {
    if (g_app.selectedNode == 0) {
        ShowError("Select a node with the arrows or the mouse first.");
    }
    return g_app.selectedNode;
}

// Refused at once on a watch-only screen. A user who may not write the file
// still leaves each attempt on the trail; --read-only is a screen that writes
// nothing anywhere.
bool RefusedActionAsWatchOnly(const NodeAction& action) {
    if (!WatchOnly()) return false;
    if (!g_app.readOnlyAsked) {
        std::vector<unsigned> nodes = NodeViewTaggedNodes();
        if (nodes.empty() && g_app.selectedNode != 0) nodes.push_back(g_app.selectedNode);
        for (const unsigned k : nodes) ReportActionWithoutWriteAccess(k, action.status);
    }
    return RefusedAsWatchOnly();
}

void RunAction(HWND client, const NodeAction& action) {
    if (RefusedActionAsWatchOnly(action)) return;
    const bool broadcast = action.withMessage;
    if (NodeViewTagCount() > 0) {
        RunTaggedAction(client, {action.question, action.questionEnd, action.status, broadcast});
        return;
    }
    const unsigned k = SelectedNodeOrSay();
    if (k == 0) return;
    RecordImage image{};
    if (!ReadNodeForAction(k, image)) return;
    std::optional<std::string> message;
    if (broadcast) {
        std::string text;
        if (!AskBroadcastText(client, "Message to " + NodeAndCaller(k, image) + ":", text)) return;
        message = std::move(text);
    }
    // The question names the caller; should another caller be on the node by
    // Yes, nothing is written and the question is asked again about them.
    for (;;) {
        std::string question =
            std::string(action.question) + " " + NodeAndCaller(k, image) + action.questionEnd;
        if (message) question += "\r" + *message;
        if (!AskYesNo(client, question)) return;
        RecordImage now{};
        if (CommitAskedNodeAction(k, image, action.status, message, now) !=
            AskedAction::CallerChanged) {
            return;
        }
        image = now;
    }
}

void RunUndo(HWND client) {
    if (RefusedAsWatchOnly()) return;
    const unsigned k = UndoableNode();
    if (k == 0) {
        ShowError("Nothing written in this run is left to undo.");
        return;
    }
    if (UndoableCount() > 1) {
        RunTaggedUndo(client);
        return;
    }
    if (!AskYesNo(client,
                  "Put node " + std::to_string(k) + " back as it was before the last write?"))
        return;
    const UndoOutcome outcome = UndoLastWrite();
    if (outcome == UndoOutcome::ChangedSince) {
        const std::string text = "Node " + std::to_string(k) +
                                 " has changed since that write,\rso it is left as it is: "
                                 "nothing was undone.";
        ShowError(text.c_str());
    } else if (outcome == UndoOutcome::FileChangedSince) {
        // The record may well be as written: it is another file, or its
        // records moved, that keeps the write from being taken back.
        const std::string text =
            "The usernet file has been replaced or given another\r"
            "node count since that write, so node " +
            std::to_string(k) + " is left as it is:\rnothing was undone.";
        ShowError(text.c_str());
    }
}

}  // namespace

USHORT NodeActionCommandForKey(ULONG flags, USHORT ch) {
    if ((flags & KC_CHAR) == 0 || (flags & (KC_ALT | KC_CTRL | KC_VIRTUALKEY)) != 0) return 0;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<USHORT>(ch - 'a' + 'A');
    for (std::size_t i = 0; i < kNodeActions.size(); ++i) {
        if (ch == static_cast<USHORT>(kNodeActions[i].key))
            return static_cast<USHORT>(IDM_NODE_ACTION_FIRST + i);
    }
    return ch == static_cast<USHORT>(kUndoKey) ? IDM_UNDO : 0;
}

bool RunNodeActionCommand(HWND client, USHORT command) {
    if (command == IDM_UNDO) {
        RunUndo(client);
        return true;
    }
    const NodeAction* action = ActionOf(command);
    // False tells the caller that the command is not a node action; true means it was handled,
    // even if the sysop said no.
    if (action == nullptr) return false;
    RunAction(client, *action);
    return true;
}
