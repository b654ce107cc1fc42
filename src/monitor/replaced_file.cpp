#include "monitor/replaced_file.h"

#include "app/app_state.h"
#include "monitor/monitor_calls.h"
#include "monitor/node_lines.h"
#include "platform/dos/doscalls.h"
#include "platform/tick_path.h"
#include "usernet/node_record.h"
#include "usernet/usernet_reader.h"

namespace {

// The open file's identity, taken once for the handle and path it belongs to,
// so that a look is one stat of the path: the poller looks about once a
// second, and an fstat each time would be as many calls again.
OpenedFile g_opened;

// True when the path names a file other than the open one. Nothing at the
// path (the file moved away or deleted with nothing in its place) is not
// another file: there is nothing else to go to.
TICK_PATH bool PathNamesAnotherFile() {
    if (g_opened.file != g_app.usernetFile || g_opened.path != g_app.usernetPathOpened) {
        if (!RememberOpenedFile(g_app.usernetFile, g_app.usernetPathOpened, g_opened)) {
            return false;
        }
    }
    return LookAtPath(g_opened) == PathLook::Another;
}

// The header of `file` when it is whole and valid.
bool ValidHeader(HFILE file, UsernetHeader& header) {
    HeaderImage image{};
    if (!ReadHeaderImage(file, image)) return false;
    const HeaderLook look = CheckHeaderBytes(image.data(), image.size());
    header = look.header;
    return look.check == HeaderCheck::Good;
}

void TakeUpNodeCount(unsigned nodeCount) {
    if (nodeCount == g_app.nodeCount) return;
    g_app.nodeCount = nodeCount;
    // A node past the new end has no line to be selected on any more.
    if (g_app.selectedNode > nodeCount) g_app.selectedNode = 0;
    HeldMonitorCalls().clearLines();
    FillNodeList();
}

}  // namespace

TICK_PATH bool FollowReplacedUsernetFile() {
    if (g_app.usernetFile == NULLHFILE) return false;
    UsernetHeader header{};
    if (!PathNamesAnotherFile()) {
        // The same file, perhaps with its header rewritten in place: records
        // sit at other offsets when the node count moved.
        if (!ValidHeader(g_app.usernetFile, header) || header.nodeCount == g_app.nodeCount) {
            return false;  // unchanged, or caught in the middle of its rewrite
        }
        ForgetShownRecords();
        TakeUpNodeCount(header.nodeCount);
        return true;
    }
    HFILE fresh = NULLHFILE;
    bool readOnly = false;
    if (DosOpenUsernet(g_app.usernetPathOpened, &fresh, &readOnly) != NO_ERROR) return false;
    if (!ValidHeader(fresh, header)) {
        DosClose(fresh);  // not written in full yet, or not a usernet file
        return false;
    }
    DosClose(g_app.usernetFile);
    g_app.usernetFile = fresh;
    g_app.usernetReadOnly = readOnly;
    ForgetShownRecords();
    TakeUpNodeCount(header.nodeCount);
    return true;
}

TICK_PATH bool FollowRenamedUsernetFile() {
    if (g_app.usernetFile == NULLHFILE || !PathNamesAnotherFile()) return false;
    return FollowReplacedUsernetFile();
}
