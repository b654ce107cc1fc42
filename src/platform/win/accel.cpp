// Accelerator tables: a key becomes a WM_CHAR or, when the table of the frame
// the keyboard is in has it, a WM_COMMAND for the frame's client.
#include "platform/win/frame.h"
#include "platform/win/keys.h"
#include "platform/win/window_state.h"

namespace win {

namespace {

bool Matches(const ACCEL& a, const KeyEvent& key) {
    if (key.alt != ((a.fs & AF_ALT) != 0) || key.ctrl != ((a.fs & AF_CONTROL) != 0)) return false;
    if ((a.fs & AF_VIRTUALKEY) != 0) {
        if (key.key == Key::None) return false;
        return ToKeyChar(key).vk == a.key && key.shift == ((a.fs & AF_SHIFT) != 0);
    }
    // A character carries its own case, so Shift is not looked at.
    return key.key == Key::None && key.ch == a.key;
}

}  // namespace

bool TranslateAccelerator(HWND frame, const KeyEvent& key) {
    FrameData* fd = FrameOf(frame);
    if (fd == nullptr) return false;
    const HWND target = fd->client != NULLHANDLE ? fd->client : frame;
    if (fd->accel != nullptr) {
        for (const ACCEL& a : fd->accel->accels) {
            if (!Matches(a, key)) continue;
            WinPostMsg(target, WM_COMMAND, MPFROMSHORT(a.cmd),
                       MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
            return true;
        }
    }
    if ((fd->flags & FCF_SYSMENU) != 0 && key.key == Key::F4 && key.alt) {
        WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE),
                   MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        return true;
    }
    return false;
}

}  // namespace win
