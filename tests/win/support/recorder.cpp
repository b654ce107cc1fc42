/*
 * Keeps one log and one optional reaction for the whole test process. Both procedures append the
 * message first, then offer it to the reaction, and run the default handling only when there is
 * none or it returns false. ResetRecorder starts a test afresh and registers the class, so it
 * comes before a window of that class is created.
 */
#include "support/recorder.h"

#include <algorithm>

namespace {

Reaction g_reaction;

}  // namespace

std::vector<Recorded>& Log() {
    static std::vector<Recorded> log;
    return log;
}

std::vector<Recorded> LogOf(ULONG msg) {
    std::vector<Recorded> out;
    std::copy_if(Log().begin(), Log().end(), std::back_inserter(out),
                 [msg](const Recorded& r) { return r.msg == msg; });
    return out;
}

std::vector<ULONG> LogIds(std::initializer_list<ULONG> only) {
    std::vector<ULONG> out;
    for (const Recorded& r : Log()) {
        if (std::find(only.begin(), only.end(), r.msg) != only.end()) out.push_back(r.msg);
    }
    return out;
}

void React(Reaction reaction) {
    g_reaction = std::move(reaction);
}

MRESULT RecordingWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Logged before the reaction runs, so a message the reaction sends itself lands after the one
    // that caused it.
    Log().push_back({hwnd, msg, mp1, mp2});
    MRESULT reply = 0;
    if (g_reaction && g_reaction(hwnd, msg, mp1, mp2, reply)) return reply;
    if (msg == WM_PAINT) {
        // Begin and end validate the window; without the pair WM_PAINT would keep coming back.
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        GpiErase(hps);
        WinEndPaint(hps);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT RecordingDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Log().push_back({hwnd, msg, mp1, mp2});
    MRESULT reply = 0;
    if (g_reaction && g_reaction(hwnd, msg, mp1, mp2, reply)) return reply;
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void ResetRecorder(HAB hab) {
    Log().clear();
    g_reaction = nullptr;
    WinRegisterClass(hab, kRecordingClass, RecordingWindowProc, 0, 0);
}
