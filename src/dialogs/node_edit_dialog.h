// The dialog that shows one node's record and writes the sysop's changes back.
#pragma once

#include "platform/win/types.h"

MRESULT NodeEditDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);
