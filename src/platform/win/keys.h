// Keys as the window system's WM_CHAR sees them, and the accelerator tables.
#pragma once

#include "platform/win/display.h"
#include "platform/win/win.h"

namespace win {

struct KeyChar {
    ULONG flags = 0;  // KC_*
    USHORT ch = 0;
    USHORT vk = 0;
};
KeyChar ToKeyChar(const KeyEvent& key);

// Looks the key up in the frame's accelerator table and posts the command it
// gives to the frame's client; true when the key was taken.
bool TranslateAccelerator(HWND frame, const KeyEvent& key);

}  // namespace win
