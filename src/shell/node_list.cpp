#include "app/node_list.h"

#include "app/app_state.h"
#include "platform/win/win.h"

void NodeListAppend(const char* text) {
    WinSendMsg(g_app.hwndList, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(text));
}

void NodeListReplace(int index, const char* text) {
    WinSendMsg(g_app.hwndList, LM_SETITEMTEXT, MPFROMLONG(index), MPFROMP(text));
}
