// The program-wide state, alive from start-up to exit.
#pragma once

#include "app/settings_record.h"
#include "platform/dos/doscalls.h"
#include "platform/win/types.h"

enum class AccessState { Unverified, Verified };

struct AppState {
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwndFrame = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;
    HWND hwndList = NULLHANDLE;  // null until the list exists

    HFILE usernetFile = NULLHFILE;     // NULLHFILE when closed
    char usernetPathOpened[150] = {};  // the path opened at start-up; access checks test it
    bool usernetReadOnly = false;      // opened for reading only: this user may not write it
    bool readOnlyAsked = false;        // --read-only: opened for reading only on purpose

    unsigned nodeCount = 0;
    unsigned pollCursor = 1;    // 1-based; nodeCount + 1 after the last node
    unsigned selectedNode = 0;  // 1-based; 0 when none is selected
    bool timerArmed = true;
    // --scan: each tick reads every node at once, not the next one.
    bool scanEveryNode = false;
    bool scanLinesTimerRunning = false;  // the timer that brings in lines a scan left
    // --hung-after: minutes without an update before a caller's node is shown
    // probably hung; 0 never. The programs' kDefaultHungAfterMinutes unless given.
    unsigned hungAfterMinutes = 30;

    SettingsRecord settings{};
    bool placementKnown = false;

    // First-run frame geometry (pixels).
    LONG firstRunW = 0;
    LONG firstRunH = 0;
    LONG firstRunX = 0;
    LONG firstRunY = 0;

    AccessState access = AccessState::Unverified;
};

extern AppState g_app;
