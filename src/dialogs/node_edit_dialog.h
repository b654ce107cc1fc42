// The dialog that shows one node's record and writes the sysop's changes back.
#pragma once

#include <string>

#include "platform/win/types.h"

MRESULT NodeEditDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// "hh:mm:ss" of seconds since midnight; hours are not reduced modulo 24.
std::string LastUpdateText(LONG lastUpdate);
