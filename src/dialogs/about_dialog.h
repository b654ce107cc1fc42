// The product-information dialog: static notices, the build line and the
// version, drawn once per opening.
#pragma once

#include <string>

#include "platform/win/types.h"

MRESULT AboutDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// "Compiled Mmm dd yyyy, at hh:mm:ss" for this build.
std::string BuildLine();
