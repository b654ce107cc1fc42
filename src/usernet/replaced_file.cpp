#include "usernet/replaced_file.h"

#include "app/app_state.h"
#include "app/node_list.h"
#include "platform/dos/doscalls.h"
#include "usernet/node_record.h"
#include "usernet/poller.h"

bool FollowReplacedUsernetFile() {
    FILESTATE state{};
    if (g_app.usernetFile == NULLHFILE ||
        DosQueryFileState(g_app.usernetFile, g_app.usernetPathOpened, &state) != NO_ERROR ||
        !state.replaced) {
        return false;
    }
    HFILE fresh = NULLHFILE;
    if (DosOpenUsernet(g_app.usernetPathOpened, &fresh) != NO_ERROR) return false;
    HeaderImage image{};
    ULONG got = 0;
    if (DosReadAt(fresh, 0, image.data(), kHeaderSize, &got) != NO_ERROR || got != kHeaderSize ||
        !IsValidVersion(DecodeUsernetHeader(image).version)) {
        DosClose(fresh);  // not written in full yet, or not a usernet file
        return false;
    }
    DosClose(g_app.usernetFile);
    g_app.usernetFile = fresh;
    ForgetShownRecords();
    const unsigned nodeCount = DecodeUsernetHeader(image).nodeCount;
    if (nodeCount != g_app.nodeCount) {
        g_app.nodeCount = nodeCount;
        // A node past the new end has no line to be selected on any more.
        if (g_app.selectedNode > nodeCount) g_app.selectedNode = 0;
        NodeListClear();
        FillNodeList();
    }
    return true;
}
