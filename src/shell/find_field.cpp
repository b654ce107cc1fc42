#include "shell/find_field.h"

#include <string>

#include "app/app_state.h"
#include "platform/text/cp437.h"
#include "platform/text/decimal.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "shell/node_match.h"
#include "shell/node_view.h"
#include "shell/status_note.h"

namespace {

struct FindState {
    HWND field = NULLHANDLE;
    HWND label = NULLHANDLE;
    FindMode mode = FindMode::Search;
    unsigned selectedAtOpen = 0;    // the node selected when the search began
    std::string filterAtOpen;       // the filter when the field opened
    std::string folded;             // the search text, folded
    LineHoldsText holds = nullptr;  // null: the local list's nodes
};

FindState g_find;

constexpr LONG kRowPx = 16;

// Pixels a column is wide: 8 on a screen of 101 columns or more, 6 below.
LONG ColumnPx() {
    return WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) >= 808 ? 8 : 6;
}

const char* LabelOf(FindMode mode) {
    return mode == FindMode::Search ? "Find:" : "Filter:";
}

void Select(int index) {
    WinSendMsg(g_app.hwndList, LM_SELECTITEM, MPFROMLONG(index), MPFROMLONG(TRUE));
}

void ShowMatches(unsigned matches) {
    std::string note = "find: ";
    if (matches == 0) {
        note += "no match";
    } else {
        note += FormatDecimal(static_cast<LONG>(matches)) + (matches == 1 ? " match" : " matches");
    }
    SetNoteItem(NoteItem::Search, note);
}

// Moves to the next match after the line at index (or before it).
void Step(int afterIndex, bool backwards) {
    unsigned matches = 0;
    const int next = NextNodeHolding(g_find.folded, afterIndex, backwards, &matches, g_find.holds);
    if (next >= 0) Select(next);
    ShowMatches(matches);
}

void Close() {
    if (g_find.field == NULLHANDLE) return;
    const HWND field = g_find.field;
    const HWND label = g_find.label;
    g_find.field = NULLHANDLE;
    g_find.label = NULLHANDLE;
    WinDestroyWindow(field);
    WinDestroyWindow(label);
    SetNoteItem(NoteItem::Search, "");
    if (g_app.hwndList != NULLHANDLE) WinSetFocus(HWND_DESKTOP, g_app.hwndList);
}

std::string FieldText() {
    char text[256] = {};
    WinQueryWindowText(g_find.field, sizeof text, text);
    return text;
}

}  // namespace

int NextNodeHolding(const std::string_view foldedText, int afterIndex, bool backwards,
                    unsigned* matches, LineHoldsText holds) {
    if (holds == nullptr) holds = NodeHoldsText;
    const unsigned shown = NodeViewShownCount();
    if (shown == 0 || foldedText.empty()) {
        if (matches != nullptr) *matches = 0;
        return -1;
    }
    const int place = NodeViewPlaceOf(afterIndex);
    // From the line after (or before) the one given; from the top (or the end)
    // when it is not shown.
    const long from = place >= 0 ? place : (backwards ? 0 : -1);
    const long count = static_cast<long>(shown);
    int found = -1;
    unsigned total = 0;
    for (long step = 1; step <= count; ++step) {
        const long at = ((from + (backwards ? -step : step)) % count + count) % count;
        const int index = NodeViewIndexAt(static_cast<unsigned>(at));
        if (!holds(static_cast<unsigned>(index), foldedText)) continue;
        ++total;
        if (found < 0) {
            found = index;
            if (matches == nullptr) break;
        }
    }
    if (matches != nullptr) *matches = total;
    return found;
}

void OpenFindField(HWND client, FindMode mode, LineHoldsText holds) {
    if (g_find.field != NULLHANDLE || g_app.hwndList == NULLHANDLE) return;
    g_find.mode = mode;
    g_find.holds = holds;
    g_find.selectedAtOpen = g_app.selectedNode;
    g_find.filterAtOpen = NodeViewText();
    g_find.folded.clear();
    const LONG labelPx = (static_cast<LONG>(std::string(LabelOf(mode)).size()) + 1) * ColumnPx();
    RECTL rect{};
    WinQueryWindowRect(client, &rect);
    const LONG width = rect.xRight - rect.xLeft;
    // Over the list's bottom row, on top of it; the list keeps its size.
    g_find.label =
        WinCreateWindow(client, WC_STATIC, LabelOf(mode), WS_VISIBLE | SS_TEXT, 0, 0, labelPx,
                        kRowPx, client, HWND_TOP, ID_FINDLABEL, nullptr, nullptr);
    g_find.field =
        WinCreateWindow(client, WC_ENTRYFIELD, "", WS_VISIBLE | ES_AUTOSCROLL, labelPx, 0,
                        width - labelPx, kRowPx, client, HWND_TOP, ID_FINDFIELD, nullptr, nullptr);
    if (g_find.field == NULLHANDLE) {
        if (g_find.label != NULLHANDLE) WinDestroyWindow(g_find.label);
        g_find.label = NULLHANDLE;
        return;
    }
    WinSendMsg(g_find.field, EM_SETTEXTLIMIT, MPFROMSHORT(80), 0);
    WinSetFocus(HWND_DESKTOP, g_find.field);
    if (mode == FindMode::Search) ShowMatches(0);
}

bool FindFieldOpen() {
    if (g_find.field != NULLHANDLE && !WinIsWindow(g_app.hab, g_find.field)) {
        g_find = FindState{};  // gone with its window (a run that ended)
    }
    return g_find.field != NULLHANDLE;
}

bool FindFieldKey(MPARAM mp1, MPARAM mp2) {
    if (!FindFieldOpen()) return false;
    if (WinQueryFocus(HWND_DESKTOP) != g_find.field) {
        // The sysop went back to the list (a click): what was found or
        // filtered stays, and the key is the list's again.
        Close();
        return false;
    }
    const ULONG flags = static_cast<ULONG>(LONGFROMMP(mp1));
    if ((flags & KC_VIRTUALKEY) == 0 || (flags & (KC_ALT | KC_CTRL)) != 0) return true;
    const int selected = static_cast<int>(g_app.selectedNode) - 1;
    switch (SHORT2FROMMP(mp2)) {
        case VK_NEWLINE:
        case VK_ENTER:
            Close();  // keeps what was found, or the filter typed
            break;
        case VK_ESC:
            if (g_find.mode == FindMode::Search) {
                Select(g_find.selectedAtOpen > 0 ? static_cast<int>(g_find.selectedAtOpen) - 1
                                                 : LIT_NONE);
            } else {
                NodeViewSetText(g_find.filterAtOpen);
            }
            Close();
            break;
        case VK_DOWN:
        case VK_TAB:
            if (g_find.mode == FindMode::Search) Step(selected, false);
            break;
        case VK_UP:
        case VK_BACKTAB:
            if (g_find.mode == FindMode::Search) Step(selected, true);
            break;
        default:
            break;
    }
    return true;
}

void FindFieldControl(USHORT id, USHORT code) {
    if (id != ID_FINDFIELD || code != EN_CHANGE || g_find.field == NULLHANDLE) return;
    const std::string typed = FieldText();
    if (g_find.mode == FindMode::Filter) {
        NodeViewSetText(typed);
        return;
    }
    // Each new text is looked for from where the search began.
    g_find.folded = Cp437Folded(typed);
    if (g_find.folded.empty()) {
        Select(g_find.selectedAtOpen > 0 ? static_cast<int>(g_find.selectedAtOpen) - 1 : LIT_NONE);
        ShowMatches(0);
        return;
    }
    Step(static_cast<int>(g_find.selectedAtOpen) - 1, false);
}

void PlaceFindField() {
    if (g_find.field == NULLHANDLE) return;
    RECTL rect{};
    WinQueryWindowRect(g_app.hwndClient, &rect);
    SWP label{};
    WinQueryWindowPos(g_find.label, &label);
    WinSetWindowPos(g_find.field, HWND_TOP, label.cx, 0, rect.xRight - rect.xLeft - label.cx,
                    kRowPx, SWP_SIZE | SWP_MOVE);
    WinSetWindowPos(g_find.label, HWND_TOP, 0, 0, label.cx, kRowPx, SWP_MOVE);
}
