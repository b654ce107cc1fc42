// The product's name and version as the program shows them.
#pragma once

#include "app/version.h"

inline constexpr const char* kProductTitle = "Korvane/2 v" KORVANE_VERSION;
inline constexpr const char* kProductVersion = "v" KORVANE_VERSION;

// Exit status after a critical error.
inline constexpr int kFatalExitStatus = 3;
