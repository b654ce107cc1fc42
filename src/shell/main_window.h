// The client window of the main frame: the node list, the update timer, the
// menu commands and the quit sequence.
#pragma once

#include "platform/win/types.h"

inline constexpr const char* kClientClassName = "Korvane/2 v1.12";

MRESULT MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
