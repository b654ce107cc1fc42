// Our keys of the main window beside the menu's, the accelerators' and the
// node actions': the Keys window, search, filter, sort and tags.
#pragma once

#include "platform/win/types.h"

// A WM_CHAR that reached the client; true when it was one of these keys (or
// a key for the open search or filter field).
bool MonitorKey(HWND client, MPARAM mp1, MPARAM mp2);
