// The main window's keys for finding a node among hundreds: N selects the
// next node that needs the sysop, G (or a digit 1-9, which it starts the
// number with) opens the Go to Node prompt.
#pragma once

#include "platform/win/types.h"

// A WM_CHAR that reached the client; true when it was one of these keys.
bool FinderKey(HWND client, MPARAM mp1, MPARAM mp2);
