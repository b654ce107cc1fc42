// The alarm and the loop's clock, as the program asks for them.
#include "platform/win/window_state.h"

BOOL WinAlarm(HWND desktop, ULONG type) {
    (void)desktop;
    if (type > WA_ERROR || win::St().display == nullptr) return FALSE;
    win::St().display->Bell();
    return TRUE;
}

ULONG WinGetCurrentTime(HAB hab) {
    (void)hab;
    return static_cast<ULONG>(win::NowMicros() / 1000);
}
