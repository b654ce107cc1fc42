// Dialogs from templates, run modally.
#include <algorithm>

#include "platform/win/dialog_units.h"
#include "platform/win/frame.h"
#include "platform/win/geometry.h"
#include "platform/win/loop.h"
#include "platform/win/menu.h"
#include "platform/win/modal.h"
#include "platform/win/paint.h"
#include "platform/win/resources.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

bool CreateControl(HWND dlg, const DLGITEMTEMPLATE& item) {
    const WinState& s = St();
    const DialogCellBox box = DialogItemCells(item);
    CreateParams params;
    params.parent = dlg;
    params.owner = dlg;
    params.cls = item.cls != nullptr ? item.cls : "";
    params.text = item.text != nullptr ? item.text : "";
    params.style = item.style;
    params.x = box.col * s.cellWidth;
    params.y = box.row * kCellHeightPx;
    params.cx = box.cols * s.cellWidth;
    params.cy = box.rows * kCellHeightPx;
    params.id = item.id;
    params.presParams = item.presParams;
    return CreateWindowInternal(std::move(params)) != NULLHANDLE;
}

HWND FirstTabStop(HWND dlg) {
    const Window* w = Find(dlg);
    if (w == nullptr) return NULLHANDLE;
    for (HWND child : w->children) {
        const Window* c = Find(child);
        if (c != nullptr && (c->style & WS_TABSTOP) != 0 && (c->style & WS_VISIBLE) != 0 &&
            (c->style & WS_DISABLED) == 0) {
            return child;
        }
    }
    return NULLHANDLE;
}

}  // namespace

HWND CreateDialogFrame(const DLGTEMPLATE& tmpl, HWND owner, PFNWP proc) {
    const WinState& s = St();
    const DialogCellBox box = DialogCells(tmpl);
    auto data = std::make_unique<FrameData>();
    data->flags = tmpl.frameFlags | FCF_DLGBORDER;
    data->isDialog = true;
    CreateParams params;
    params.cls = WC_FRAME;
    params.text = tmpl.title != nullptr ? tmpl.title : "";
    params.style = tmpl.style & ~WS_VISIBLE;  // shown once initialised
    params.x = box.col * s.cellWidth;
    params.y = box.row * kCellHeightPx;
    params.cx = box.cols * s.cellWidth;
    params.cy = box.rows * kCellHeightPx;
    params.owner = owner;
    params.data = std::move(data);
    const HWND dlg = CreateWindowInternal(std::move(params));
    Window* w = Find(dlg);
    if (w == nullptr) return NULLHANDLE;
    FitOnScreen(*w);
    SyncSurface(*w);
    // From here on the dialog's own procedure sees its messages.
    w->proc = proc != nullptr ? proc : WinDefDlgProc;
    return dlg;
}

void UpdateTree(HWND hwnd) {
    const Window* w = Find(hwnd);
    if (w == nullptr) return;
    if (!w->invalid.Empty()) Send(hwnd, WM_PAINT);
    w = Find(hwnd);
    if (w == nullptr) return;
    const std::vector<HWND> children = w->children;
    for (HWND child : children) UpdateTree(child);
}

ULONG RunModal(HWND dlg, HWND previousFocus) {
    WinState& s = St();
    CloseMenus();
    s.modal.push_back(dlg);
    if (Window* w = Find(dlg)) {
        w->style |= WS_VISIBLE;
        s.paintPending = true;  // what it drew while hidden waits for its paint
        RaiseToTop(dlg);
        Activate(dlg, false);
    }
    if (!IsAncestor(dlg, s.focus)) {
        const HWND first = FirstTabStop(dlg);
        SetFocusTo(first != NULLHANDLE ? first : dlg);
    }
    // Painted before the loop, so what the dialog draws from a message it
    // posted itself in WM_INITDLG lands on a finished dialog.
    UpdateTree(dlg);

    QMSG qmsg{};
    while (State() != nullptr) {
        const FrameData* fd = FrameOf(dlg);
        if (fd == nullptr || fd->dismissed) break;
        if (St().terminating) {
            // Closing on a terminate request: a box or dialog shown now
            // returns at once (OK for a box, Cancel for a dialog), so that a
            // hung-up terminal cannot hold the program in a wait for ever.
            WinDismissDlg(dlg, fd->isMessageBox ? MBID_OK : DID_CANCEL);
            break;
        }
        GetNext(qmsg);
        if (qmsg.msg == WM_QUIT) {
            WinPostMsg(NULLHANDLE, WM_QUIT, qmsg.mp1, qmsg.mp2);
            break;
        }
        Send(qmsg.hwnd, qmsg.msg, qmsg.mp1, qmsg.mp2);
    }

    if (State() == nullptr) return DID_ERROR;  // ended from inside the dialog
    const FrameData* fd = FrameOf(dlg);
    const ULONG result = fd != nullptr && fd->dismissed ? fd->result : DID_ERROR;
    std::erase(s.modal, dlg);
    DestroyWindowInternal(dlg);

    // The focus returns to where it was, or to where the program put it meanwhile.
    HWND back = previousFocus;
    if (Find(back) != nullptr) {
        auto it = s.savedFocus.find(TopLevelOf(back));
        if (it != s.savedFocus.end() && Find(it->second) != nullptr) back = it->second;
    }
    if (Find(back) != nullptr && (s.modal.empty() || IsAncestor(s.modal.back(), back))) {
        SetFocusTo(back);
    } else if (!s.modal.empty()) {
        Activate(s.modal.back());
    }
    return result;
}

}  // namespace win

ULONG WinDlgBox(HWND, HWND owner, PFNWP dlgProc, HMODULE, ULONG dlgId, void* createParams) {
    using namespace win;
    if (State() == nullptr) return DID_ERROR;
    const DLGTEMPLATE* tmpl = FindDialogTemplate(dlgId);
    if (tmpl == nullptr) return DID_ERROR;
    const HWND previousFocus = St().focus;
    const HWND dlg = CreateDialogFrame(*tmpl, owner, dlgProc);
    if (dlg == NULLHANDLE) return DID_ERROR;
    for (const DLGITEMTEMPLATE& item : tmpl->items) {
        if (!CreateControl(dlg, item)) {
            DestroyWindowInternal(dlg);
            return DID_ERROR;
        }
    }
    const HWND first = FirstTabStop(dlg);
    if (Send(dlg, WM_INITDLG, MPFROMHWND(first), reinterpret_cast<MPARAM>(createParams)) == FALSE &&
        first != NULLHANDLE) {
        SetFocusTo(first);
    }
    if (Find(dlg) == nullptr) return DID_ERROR;
    return RunModal(dlg, previousFocus);
}

BOOL WinDismissDlg(HWND dlg, ULONG result) {
    win::Window* w = win::Find(dlg);
    win::FrameData* fd = win::FrameOf(dlg);
    if (w == nullptr || fd == nullptr || !fd->isDialog) return FALSE;
    fd->dismissed = true;
    fd->result = result;
    w->style &= ~WS_VISIBLE;
    win::MarkScreenDirty();
    return TRUE;
}
