// The program's two failure routines, defined by shell/. The dialogs call them
// by name; the engine is handed them with the node list (monitor/monitor_calls.h).
#pragma once

// Shows text in a warning box titled kProductTitle and returns when the
// user has dismissed it. \r in text breaks lines.
void ShowError(const char* text);

// Shows the critical-error box, closes the usernet file, tears the window
// system down and ends the process. Never returns.
[[noreturn]] void FatalStop();
