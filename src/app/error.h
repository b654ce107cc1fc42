// The program's two failure routines. The usernet and settings code reach the
// message box only through these, so tests can link their own recording ones.
#pragma once

// Shows text in a warning box titled kProductTitle and returns when the
// user has dismissed it. \r in text breaks lines.
void ShowError(const char* text);

// Shows the critical-error box, closes the usernet file, tears the window
// system down and ends the process. Never returns.
[[noreturn]] void FatalStop();
