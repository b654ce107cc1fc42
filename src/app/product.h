// The product's name and version as the program shows them.
#pragma once

inline constexpr const char* kProductTitle = "Korvane/2 v1.12";
inline constexpr const char* kProductVersion = "v1.12";

// Exit status after a critical error.
inline constexpr int kFatalExitStatus = 3;
