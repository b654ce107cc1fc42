// Private messages of the program's windows and dialogs.
#pragma once

#include "platform/win/win.h"

// Posted by a dialog to itself once it is set up, to draw what its template
// cannot hold.
inline constexpr ULONG UM_DRAWTEXT = WM_USER + 1;
// Posted by the client window to itself on creation, to build the node list.
inline constexpr ULONG UM_CREATELIST = WM_USER + 2;
