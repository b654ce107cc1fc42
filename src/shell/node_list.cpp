#include "shell/node_list.h"

#include "app/app_state.h"
#include "app/product.h"
#include "platform/text/decimal.h"
#include "platform/tick_path.h"
#include "platform/win/win.h"
#include "shell/item_style.h"
#include "shell/node_finder.h"
#include "shell/node_view.h"
#include "shell/page_alert.h"

namespace {

// While any node pages, the terminal's own title (a tab, tmux's window list)
// counts them in front of the program's title; the frame's title stays.
void ShowPagingCount() {
    static HWND shownFor = NULLHANDLE;
    static int shown = 0;
    const int paging = NodeFinderPagingCount();
    if (g_app.hwndFrame == NULLHANDLE || (paging == shown && shownFor == g_app.hwndFrame)) return;
    shownFor = g_app.hwndFrame;
    shown = paging;
    const std::string title =
        paging > 0 ? "(" + FormatDecimal(paging) + ") " + kProductTitle : std::string();
    WinSetSwitchTitle(g_app.hwndFrame, title.c_str());
}

}  // namespace

void NodeListAppendLines(const char* const* texts, unsigned count) {
    LBOXINFO where{LIT_END, count, 0, 0};
    const LONG first =
        LONGFROMMR(WinSendMsg(g_app.hwndList, LM_INSERTMULTITEMS, MPFROMP(&where), MPFROMP(texts)));
    if (first < 0) return;
    NodeViewLinesReplaced();
    // Placeholders: no record has been read for them yet.
    LBOXINFO lines{first, count, 0, 0};
    WinSendMsg(g_app.hwndList, LM_SETITEMSTYLES, MPFROMP(&lines),
               MPFROMLONG(static_cast<LONG>(ItemStyleOf(DisplayClass::NotCurrent))));
    // A list filled anew for a replacing file: the node selected before is
    // selected again, so the line shown selected is the node Enter edits (and
    // an open Node Edit still writes).
    const LONG selected = static_cast<LONG>(g_app.selectedNode) - 1;
    if (g_app.selectedNode != 0 && selected >= first &&
        selected < first + static_cast<LONG>(count)) {
        WinSendMsg(g_app.hwndList, LM_SELECTITEM, MPFROMLONG(selected), MPFROMLONG(TRUE));
    }
}

void NodeListReplace(int index, const char* text) {
    WinSendMsg(g_app.hwndList, LM_SETITEMTEXT, MPFROMLONG(index), MPFROMP(text));
    NodeViewLineChanged();
}

void NodeListSetClass(int index, DisplayClass displayClass) {
    WinSendMsg(g_app.hwndList, LM_SETITEMSTYLE, MPFROMLONG(index),
               MPFROMLONG(static_cast<LONG>(ItemStyleOf(displayClass))));
    NodeFinderNote(index, displayClass);
    NodeViewLineChanged();
    ShowPagingCount();
    if (PageAlertNote(index, displayClass, WinGetCurrentTime(g_app.hab))) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
    }
}

TICK_PATH void NodeListNoteUnchanged() {
    if (PageAlertHeld() &&
        PageAlertNote(-1, DisplayClass::NotCurrent, WinGetCurrentTime(g_app.hab))) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
    }
}

int NodeListTopLine() {
    return static_cast<int>(LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYTOPINDEX, 0, 0)));
}

void NodeListClear() {
    WinSendMsg(g_app.hwndList, LM_DELETEALL, 0, 0);
    PageAlertForgetNodes();
    NodeFinderClear();
    NodeViewLinesReplaced();
    ShowPagingCount();
}
