// The product's name and version as the program shows them.
#pragma once

inline constexpr const char* kProductTitle = "Korvane/2 v1.12";
inline constexpr const char* kProductVersion = "v1.12";

// Private messages of the program's windows.
#include "platform/win/win.h"
inline constexpr ULONG UM_DRAWTEXT = WM_USER + 1;
inline constexpr ULONG UM_CREATELIST = WM_USER + 2;

// Exit status after a critical error.
inline constexpr int kFatalExitStatus = 3;
