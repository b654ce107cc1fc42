// Modal windows: dialogs and message boxes run a nested message loop, in
// which timers, paints and posted messages keep flowing while input goes to
// the modal window alone.
#pragma once

#include "platform/win/window_state.h"

namespace win {

// Shows the dialog, runs the loop until WinDismissDlg (or WM_QUIT, which is
// posted again for the loop outside), destroys the dialog and gives the
// result. The focus goes back to previousFocus (the focus before the
// dialog was made).
ULONG RunModal(HWND dlg, HWND previousFocus);

// Sends WM_PAINT to every invalid window of the tree, parents first.
void UpdateTree(HWND hwnd);

// The dialog procedure's frame: the frame procedure behind WinDefDlgProc.
HWND CreateDialogFrame(const DLGTEMPLATE& tmpl, HWND owner, PFNWP proc);

}  // namespace win
