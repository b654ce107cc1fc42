#include "shell/node_list.h"

#include "platform/win/win.h"
#include "shell/app_state.h"

void NodeListAppend(const char* text) {
    WinSendMsg(g_app.hwndList, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
               MPFROMP(text));
}

void NodeListReplace(int index, const char* text) {
    WinSendMsg(g_app.hwndList, LM_SETITEMTEXT, MPFROMSHORT(static_cast<USHORT>(index)),
               MPFROMP(text));
}
