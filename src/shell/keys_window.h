// The Keys window (F1 or ? in the node list): every key of the main window,
// the options that change what it shows, and where the rest is written.
#pragma once

#include <span>

#include "platform/win/types.h"

// Opens it modally over the main window; Esc, Enter or Close end it.
void ShowKeysWindow(HWND client);

// Its lines, in order (for the README and the tests).
std::span<const char* const> KeysWindowLines();
