// The dialog in which the sysop sets the usernet path, the update interval
// and the process priority; OK saves the settings file at once.
#pragma once

#include "platform/win/types.h"

MRESULT SettingsDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);
