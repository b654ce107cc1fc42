#include "usernet/replaced_file.h"

#include <string>

#include "app/app_state.h"
#include "app/node_list.h"
#include "platform/dos/doscalls.h"
#include "usernet/node_record.h"
#include "usernet/poller.h"
#include "usernet/record_read.h"

namespace {

// The open file's identity, taken once for the handle and path it belongs to,
// so that a look is one stat of the path: the poller looks about once a
// second, and an fstat each time would be as many calls again.
struct OpenIdentity {
    HFILE file = NULLHFILE;
    std::string path;
    FILEIDENTITY identity;
};
OpenIdentity g_open;

// True when the path names a file other than the open one. Nothing at the
// path (the file moved away or deleted with nothing in its place) is not
// another file: there is nothing else to go to.
bool PathNamesAnotherFile() {
    if (g_open.file != g_app.usernetFile || g_open.path != g_app.usernetPathOpened) {
        FILEIDENTITY identity{};
        if (DosQueryFileIdentity(g_app.usernetFile, &identity) != NO_ERROR) return false;
        g_open = {g_app.usernetFile, g_app.usernetPathOpened, identity};
    }
    FILEIDENTITY named{};
    return DosQueryPathIdentity(g_app.usernetPathOpened, &named) == NO_ERROR &&
           !(named == g_open.identity);
}

}  // namespace

bool FollowReplacedUsernetFile() {
    if (g_app.usernetFile == NULLHFILE || !PathNamesAnotherFile()) return false;
    HFILE fresh = NULLHFILE;
    bool readOnly = false;
    if (DosOpenUsernet(g_app.usernetPathOpened, &fresh, &readOnly) != NO_ERROR) return false;
    HeaderImage image{};
    const bool whole = ReadHeaderImage(fresh, image);
    const UsernetHeader header = DecodeUsernetHeader(image);
    if (!whole || !IsValidVersion(header.version)) {
        DosClose(fresh);  // not written in full yet, or not a usernet file
        return false;
    }
    DosClose(g_app.usernetFile);
    g_app.usernetFile = fresh;
    g_app.usernetReadOnly = readOnly;
    ForgetShownRecords();
    const unsigned nodeCount = header.nodeCount;
    if (nodeCount != g_app.nodeCount) {
        g_app.nodeCount = nodeCount;
        // A node past the new end has no line to be selected on any more.
        if (g_app.selectedNode > nodeCount) g_app.selectedNode = 0;
        NodeListClear();
        FillNodeList();
    }
    return true;
}
