// The one descriptor the loop waits on beside the input and the timers.
#include <poll.h>

#include <cerrno>

#include "platform/tick_path.h"
#include "platform/win/loop.h"
#include "platform/win/window_state.h"

namespace win {

// Once after each wait: a turn that found nothing else does not ask again,
// and a wait that saw the descriptor quiet is not asked again either, so an
// idle loop pays no system call for the watch.
TICK_PATH bool TakeReadyDescriptor(QMSG& qmsg) {
    WinState& s = St();
    if (!s.watchLook || s.watchFd < 0) return false;
    s.watchLook = false;
    const int seen = s.display->WatchedReady();
    if (seen == 0) return false;
    pollfd one{s.watchFd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&one, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || (one.revents & POLLIN) == 0) return false;
    if (Find(s.watchWindow) == nullptr) return false;
    qmsg = QMSG{s.watchWindow, WM_DESCRIPTOR, MPFROMSHORT(static_cast<USHORT>(s.watchId)), 0,
                static_cast<ULONG>(NowMicros() / 1000)};
    return true;
}

}  // namespace win

BOOL WinWatchDescriptor(HAB, HWND hwnd, ULONG id, int fd) {
    win::WinState* s = win::State();
    if (s == nullptr || (fd >= 0 && win::Find(hwnd) == nullptr)) return FALSE;
    s->watchWindow = fd >= 0 ? hwnd : NULLHANDLE;
    s->watchId = id;
    s->watchFd = fd;
    s->watchLook = fd >= 0;  // what is waiting already is taken on the next turn
    s->display->WatchDescriptor(fd);
    return TRUE;
}
