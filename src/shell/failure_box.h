// The program's failure routines on screen: the warning box, and the
// critical-error box that ends the process. RunKorvane hands them to
// app/error.h first thing.
#pragma once

#include "app/error.h"

// A warning box titled kProductTitle, owned by the client once it exists.
void ShowErrorBox(const char* text);

// The critical-error box, then the file closed, the window system torn down,
// the cause on stderr and the fatal exit status.
[[noreturn]] void StopWithCriticalBox();

FailureRoutines ShellFailureRoutines();
