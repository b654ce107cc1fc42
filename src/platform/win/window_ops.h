// Creating, destroying, focusing and ordering windows, as the layer itself
// does it (the Win* procedures are thin wrappers over these).
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/win/window_state.h"

namespace win {

struct CreateParams {
    HWND parent = HWND_DESKTOP;
    std::string cls;
    std::string text;  // CP437
    ULONG style = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;  // pixels
    HWND owner = NULLHANDLE;
    HWND insertBehind = HWND_TOP;
    ULONG id = 0;
    void* ctlData = nullptr;
    std::span<const PRESPARAM> presParams;
    PFNWP procOverride = nullptr;  // a dialog's own procedure
    std::unique_ptr<ClassData> data;
    int minCols = 0;
    int minRows = 0;
};

// Creates the window and sends it WM_CREATE (and WM_SIZE when it has a size);
// NULLHANDLE when the class is unknown or WM_CREATE refused.
HWND CreateWindowInternal(CreateParams params);
void DestroyWindowInternal(HWND hwnd);

// Focus, with WM_SETFOCUS to the window losing it and the one gaining it.
void SetFocusTo(HWND hwnd);
// Makes a top-level window the active one: on top (below any modal window
// unless it is one) and drawn as active; with moveFocus, the focus goes back
// to where it last was in that window.
void Activate(HWND topLevel, bool moveFocus = true);
void RaiseToTop(HWND hwnd);

// The built-in window classes' procedures.
MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT StaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EntryFieldWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ListBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT MenuPopupWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT DesktopWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void RegisterBuiltInClasses();

}  // namespace win
