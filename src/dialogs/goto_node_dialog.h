// The prompt that selects node N in the list: a host with hundreds of nodes
// is not paged through a screen at a time.
#pragma once

#include "platform/win/types.h"

// pCreateParams of WinDlgBox: nullptr, or a const char* the number field
// starts with (the digit typed in the list that opened the prompt).
MRESULT GotoNodeDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);
