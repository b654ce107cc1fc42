// The window table: classes, creation, destruction, text and ids.
#include <algorithm>
#include <cstring>

#include "platform/win/geometry.h"
#include "platform/win/loop.h"
#include "platform/win/paint.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Uses find rather than operator[], so an unknown name yields null and adds no entry;
// CreateWindowInternal turns that null into NULLHANDLE.
PFNWP ClassProc(const std::string& cls) {
    auto& classes = St().classes;
    auto it = classes.find(cls);
    return it == classes.end() ? nullptr : it->second;
}

// The children vector runs bottom to top. With children {A, B}, HWND_BOTTOM gives {C, A, B} and
// HWND_TOP gives {A, B, C}.
void InsertIntoZOrder(Window& parent, HWND hwnd, HWND insertBehind) {
    if (insertBehind == HWND_BOTTOM) {
        parent.children.insert(parent.children.begin(), hwnd);
        return;
    }
    parent.children.push_back(hwnd);
}

// Drops the references the shared state holds by handle, so that focus, capture, timers and the
// like don't go on naming a window that has left the table.
void ForgetWindow(HWND hwnd) {
    WinState& s = St();
    DropTimersOf(hwnd);
    std::erase_if(s.spaces, [hwnd](const auto& entry) { return entry.second.hwnd == hwnd; });
    std::erase(s.taskFrames, hwnd);
    s.savedFocus.erase(hwnd);
    if (s.focus == hwnd) s.focus = NULLHANDLE;
    if (s.capture == hwnd) s.capture = NULLHANDLE;
    if (s.active == hwnd) s.active = NULLHANDLE;
    if (s.caret.hwnd == hwnd) s.caret = Caret{};
    if (s.lastPressWindow == hwnd) s.lastPressWindow = NULLHANDLE;
}

}  // namespace

// St() aborts without a state, so CreateState must have run first.
void RegisterBuiltInClasses() {
    auto& classes = St().classes;
    classes[WC_FRAME] = FrameWndProc;
    classes[WC_STATIC] = StaticWndProc;
    classes[WC_BUTTON] = ButtonWndProc;
    classes[WC_ENTRYFIELD] = EntryFieldWndProc;
    classes[WC_LISTBOX] = ListBoxWndProc;
    classes[WC_MENU] = MenuPopupWndProc;
}

HWND CreateWindowInternal(CreateParams params) {
    WinState& s = St();
    PFNWP proc = params.procOverride != nullptr ? params.procOverride : ClassProc(params.cls);
    Window* parent = Find(params.parent);
    // Checked before a handle is taken or the table touched, so this failure leaves nothing to
    // undo.
    if (proc == nullptr || parent == nullptr) return NULLHANDLE;

    auto window = std::make_unique<Window>();
    Window& w = *window;
    w.hwnd = s.nextHwnd++;
    w.cls = params.cls;
    w.proc = proc;
    w.parent = params.parent;
    w.owner = params.owner;
    w.id = params.id;
    w.style = params.style;
    w.text = params.text;
    w.x = params.x;
    w.y = params.y;
    w.cx = std::max<LONG>(params.cx, 0);
    w.cy = std::max<LONG>(params.cy, 0);
    w.minCols = params.minCols;
    w.minRows = params.minRows;
    w.data = std::move(params.data);
    for (const PRESPARAM& pp : params.presParams) {
        // Keeps the low 24 bits, so 0xFF123456 becomes 0x123456. If a parameter is repeated, the
        // last one wins.
        if (pp.id == PP_FOREGROUNDCOLOR) w.fgParam = pp.rgb & 0xFFFFFF;
        if (pp.id == PP_BACKGROUNDCOLOR) w.bgParam = pp.rgb & 0xFFFFFF;
    }
    const HWND hwnd = w.hwnd;
    // The window must be in the table before WM_CREATE, because Send looks up its procedure there.
    s.windows.emplace(hwnd, std::move(window));
    InsertIntoZOrder(*parent, hwnd, params.insertBehind);
    SyncSurface(*Find(hwnd));

    if (Send(hwnd, WM_CREATE, reinterpret_cast<MPARAM>(params.ctlData), 0) != 0) {
        // A refused window goes through the normal teardown, so its procedure still receives
        // WM_DESTROY.
        DestroyWindowInternal(hwnd);
        return NULLHANDLE;
    }
    // The procedure may have destroyed the window during WM_CREATE and still returned 0, so w may
    // dangle here; only a fresh lookup by handle is reliable.
    Window* created = Find(hwnd);
    if (created == nullptr) return NULLHANDLE;
    if (created->cx > 0 || created->cy > 0) {
        Send(hwnd, WM_SIZE, 0,
             MPFROM2SHORT(static_cast<USHORT>(created->cx), static_cast<USHORT>(created->cy)));
    }
    InvalidateWindow(hwnd, false);
    MarkScreenDirty();
    return hwnd;
}

// Works from the top down for WM_DESTROY, parent before children, but removes the children from
// the table first. The desktop and unknown handles are ignored.
void DestroyWindowInternal(HWND hwnd) {
    if (hwnd == HWND_DESKTOP || Find(hwnd) == nullptr) return;
    Send(hwnd, WM_DESTROY);
    // The WM_DESTROY handler may itself have destroyed this window, so the lookup is repeated.
    Window* w = Find(hwnd);
    if (w == nullptr) return;
    // A copy, because each destroyed child erases itself from w->children, which would invalidate
    // the loop's iterators.
    const std::vector<HWND> children = w->children;
    for (HWND child : children) DestroyWindowInternal(child);

    WinState& s = St();
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return;
    if (Window* parent = Find(it->second->parent)) std::erase(parent->children, hwnd);
    ForgetWindow(hwnd);
    // A procedure further up the call stack may still be using this object. It is parked until the
    // outermost Send returns and clears the graveyard; at depth 0 the erase below frees it at
    // once.
    if (s.dispatchDepth > 0) s.graveyard.push_back(std::move(it->second));
    // Find answers from this cached pair without consulting the table, so a stale entry would hand
    // out a pointer to a destroyed window.
    if (s.foundHwnd == hwnd) {
        s.foundHwnd = NULLHANDLE;
        s.foundWindow = nullptr;
    }
    s.windows.erase(it);
    MarkScreenDirty();
}

}  // namespace win

using win::Find;

// Registering a name again replaces its procedure for later windows; existing ones keep the
// pointer copied at creation.
BOOL WinRegisterClass(HAB, const char* className, PFNWP proc, ULONG, ULONG) {
    if (win::State() == nullptr || className == nullptr || proc == nullptr) return FALSE;
    win::St().classes[className] = proc;
    return TRUE;
}

HWND WinCreateWindow(HWND parent, const char* cls, const char* text, ULONG style, LONG x, LONG y,
                     LONG cx, LONG cy, HWND owner, HWND insertBehind, ULONG id, void* ctlData,
                     void* presParams) {
    if (win::State() == nullptr || cls == nullptr) return NULLHANDLE;
    win::CreateParams params;
    params.parent = parent == NULLHANDLE ? HWND_DESKTOP : parent;
    params.cls = cls;
    params.text = text != nullptr ? text : "";
    params.style = style;
    params.x = x;
    params.y = y;
    params.cx = cx;
    params.cy = cy;
    params.owner = owner;
    params.insertBehind = insertBehind;
    params.id = id;
    params.ctlData = ctlData;
    if (presParams != nullptr) {
        const auto* pp = static_cast<const PRESPARAMS*>(presParams);
        // The span only views the caller's array, which suffices because the colors are copied out
        // before creation returns.
        params.presParams = std::span<const PRESPARAM>(pp->params, pp->count);
    }
    return win::CreateWindowInternal(std::move(params));
}

BOOL WinDestroyWindow(HWND hwnd) {
    if (win::State() == nullptr || hwnd == HWND_DESKTOP || Find(hwnd) == nullptr) return FALSE;
    win::DestroyWindowInternal(hwnd);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) {
    return Find(hwnd) != nullptr ? TRUE : FALSE;
}

// The text travels as a message, so the window's procedure decides what to do with it; the result
// is TRUE whatever it answers.
BOOL WinSetWindowText(HWND hwnd, const char* text) {
    if (Find(hwnd) == nullptr) return FALSE;
    win::Send(hwnd, win::WM_SETTEXT_INTERNAL,
              reinterpret_cast<MPARAM>(text != nullptr ? text : ""));
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG bufferLength, char* buffer) {
    const win::Window* w = Find(hwnd);
    if (w == nullptr || buffer == nullptr || bufferLength <= 0) return 0;
    // One byte is kept for the terminator: "HELLO" with a bufferLength of 4 stores "HEL" and
    // returns 3. The check above rules out 0, which would wrap around in this unsigned
    // subtraction.
    const std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(bufferLength) - 1);
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return static_cast<LONG>(n);
}

// An id without a match gives NULLHANDLE, which WinSetWindowText answers with FALSE.
BOOL WinSetDlgItemText(HWND dlg, ULONG id, const char* text) {
    return WinSetWindowText(WinWindowFromID(dlg, id), text);
}

LONG WinQueryDlgItemText(HWND dlg, ULONG id, LONG bufferLength, char* buffer) {
    return WinQueryWindowText(WinWindowFromID(dlg, id), bufferLength, buffer);
}

// Searches direct children only, from the bottom of the z-order, so of two children sharing an id
// the lower one is returned.
HWND WinWindowFromID(HWND parent, ULONG id) {
    const win::Window* p = Find(parent == NULLHANDLE ? HWND_DESKTOP : parent);
    if (p == nullptr) return NULLHANDLE;
    for (HWND child : p->children) {
        const win::Window* c = Find(child);
        if (c != nullptr && c->id == id) return child;
    }
    return NULLHANDLE;
}

// A result of 0 can mean either an unknown handle or a window whose id is 0.
ULONG WinQueryWindowId(HWND hwnd) {
    const win::Window* w = Find(hwnd);
    return w != nullptr ? w->id : 0;
}
