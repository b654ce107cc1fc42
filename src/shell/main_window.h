// The client window of the main frame: the node list, the update timer, the
// menu commands and the quit sequence.
#pragma once

#include "app/product.h"
#include "platform/win/types.h"

// The client class is named after the product, as its title is.
inline constexpr const char* kClientClassName = kProductTitle;

MRESULT MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
