// A window class that records what it is sent, for tests to look at.
#pragma once

#include <functional>
#include <vector>

#include "platform/win/win.h"

struct Recorded {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

// Every message the recording procedures saw, in order.
std::vector<Recorded>& Log();
// The messages of one id, or of the ids given, in order.
std::vector<Recorded> LogOf(ULONG msg);
std::vector<ULONG> LogIds(std::initializer_list<ULONG> only);

// Called for each message before the default handling; a test sets it to
// react (open a dialog, start a timer...). It may return a reply; empty
// means "go on with the default".
using Reaction = std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT&)>;
void React(Reaction reaction);

// A window procedure: records, then reacts, then WinDefWindowProc (WM_PAINT
// erases).
MRESULT RecordingWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// A dialog procedure: records, reacts, then WinDefDlgProc.
MRESULT RecordingDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

inline constexpr const char* kRecordingClass = "Recording";
// Registers the class and clears the log and the reaction.
void ResetRecorder(HAB hab);
