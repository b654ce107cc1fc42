/*
 * Turns a key message into a call on the node view, the find field or the Keys window, and reports
 * whether the key was used. An open find field is asked first, then virtual keys are matched, then
 * typed characters. False lets the client try the key on its other handlers.
 */
#include "shell/monitor_keys.h"

#include "app/app_state.h"
#include "platform/win/win.h"
#include "shell/find_field.h"
#include "shell/keys_window.h"
#include "shell/node_view.h"

bool MonitorKey(HWND client, MPARAM mp1, MPARAM mp2) {
    // While the field is open its answer is final, so a typed "s" cannot also change the sort
    // order.
    if (FindFieldOpen()) return FindFieldKey(mp1, mp2);
    if (g_app.hwndList == NULLHANDLE) return false;
    const ULONG flags = static_cast<ULONG>(LONGFROMMP(mp1));
    // Leaves Alt and Ctrl combinations to others; without this Alt+S could sort the list.
    if ((flags & (KC_ALT | KC_CTRL)) != 0) return false;
    const USHORT ch = SHORT1FROMMP(mp2);
    const USHORT vk = SHORT2FROMMP(mp2);
    if ((flags & KC_VIRTUALKEY) != 0) {
        switch (vk) {
            case VK_F1:
                ShowKeysWindow(client);
                return true;
            case VK_ESC:
                // Esc is taken only when there is a filter to clear.
                if (!NodeViewFiltering()) return false;
                NodeViewClearFilters();
                return true;
            case VK_SPACE:
                if (g_app.selectedNode != 0) {
                    NodeViewToggleTag(static_cast<int>(g_app.selectedNode) - 1);
                }
                return true;
            default:
                return false;
        }
    }
    if ((flags & KC_CHAR) == 0) return false;
    switch (ch) {
        case '?':
            ShowKeysWindow(client);
            return true;
        case '/':
            OpenFindField(client, FindMode::Search);
            return true;
        case '\\':
        case 'f':
        case 'F':
            // The same key that set a text filter clears it.
            if (!NodeViewText().empty()) {
                NodeViewSetText("");
            } else {
                OpenFindField(client, FindMode::Filter);
            }
            return true;
        case 'c':
        case 'C':
            NodeViewToggleClass(ClassFilter::Callers);
            return true;
        case 'p':
        case 'P':
            NodeViewToggleClass(ClassFilter::NeedsSysop);
            return true;
        case 'd':
        case 'D':
            NodeViewToggleClass(ClassFilter::Down);
            return true;
        case 's':
        case 'S':
            NodeViewNextOrder();
            return true;
        case 'i':
        case 'I':
            NodeViewReverse();
            return true;
        case 'a':
        case 'A':
            NodeViewTagShown();
            return true;
        case 'z':
        case 'Z':
            NodeViewClearTags();
            return true;
        default:
            // The client tries the finder's keys and then the node actions' next, so a letter
            // added above would hide the same letter there.
            return false;
    }
}
