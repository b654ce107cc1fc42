// The program's two failure routines, which the engine and the dialogs call by
// name. What they do is the program's own: shell/ hands its routines over at
// start-up, a test hands over recording ones, so nothing here reaches up.
#pragma once

// Shows text in a warning box titled kProductTitle and returns when the
// user has dismissed it. \r in text breaks lines.
void ShowError(const char* text);

// Shows the critical-error box, closes the usernet file, tears the window
// system down and ends the process. Never returns.
[[noreturn]] void FatalStop();

struct FailureRoutines {
    void (*showError)(const char* text) = nullptr;
    void (*fatalStop)() = nullptr;  // must not return
};

// Hands over the routines ShowError and FatalStop run from now on.
void UseFailureRoutines(const FailureRoutines& routines);
