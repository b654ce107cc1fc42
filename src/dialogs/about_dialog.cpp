/*
 * Paints two lines of text over a dialog's template and closes it on OK or Cancel. Setup only
 * posts UM_DRAWTEXT, so the painting happens when that message comes back through the queue, after
 * WM_INITDLG has been handled.
 */
#include "dialogs/about_dialog.h"

#include "app/messages.h"
#include "app/product.h"
#include "platform/win/win.h"
#include "resources/ids.h"

namespace {

void DrawDynamicLines(HWND dlg) {
    RECTL rect{};
    WinQueryWindowRect(dlg, &rect);
    // The origin is the bottom left corner, so yTop is the height and a larger y is higher up: for
    // a height of 200 the wide layout puts the build line at y 61 and the version at 118.
    const LONG half = rect.yTop / 2;
    const bool wideScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) >= 805;
    const std::string buildLine = BuildLine();

    HPS hps = WinGetPS(dlg);
    GpiSetBackColor(hps, CLR_BACKGROUND);
    GpiSetBackMix(hps, BM_LEAVEALONE);
    GpiSetColor(hps, CLR_DARKBLUE);
    const POINTL buildAt = wideScreen ? POINTL{120, half - 39} : POINTL{75, half - 32};
    GpiCharStringAt(hps, &buildAt, static_cast<LONG>(buildLine.size()), buildLine.data());
    GpiSetColor(hps, CLR_DARKGREEN);
    const POINTL versionAt = wideScreen ? POINTL{230, half + 18} : POINTL{169, half + 12};
    GpiCharStringAt(hps, &versionAt, 5, kProductVersion);
    WinReleasePS(hps);
}

}  // namespace

MRESULT AboutDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG:
            WinPostMsg(dlg, UM_DRAWTEXT, 0, 0);
            break;

        case UM_DRAWTEXT:
            DrawDynamicLines(dlg);
            break;

        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_CANCEL:
                case IDC_ABOUT_OK:
                    WinDismissDlg(dlg, TRUE);
                    return 0;
                // Returning here keeps other commands from WinDefDlgProc, whose own WM_COMMAND
                // handling would dismiss the dialog.
                default:
                    return 0;
            }

        default:
            break;
    }
    return WinDefDlgProc(dlg, msg, mp1, mp2);
}
