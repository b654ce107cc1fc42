#include "shell/node_list.h"

#include "platform/win/win.h"
#include "shell/app_state.h"

void NodeListAppend(const char* text) {
    WinSendMsg(g_app.hwndList, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(text));
}

void NodeListReplace(int index, const char* text) {
    WinSendMsg(g_app.hwndList, LM_SETITEMTEXT, MPFROMLONG(index), MPFROMP(text));
}

void NodeListClear() {
    WinSendMsg(g_app.hwndList, LM_DELETEALL, 0, 0);
}
