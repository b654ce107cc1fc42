// The last-ditch terminal restore for the ways out that skip the display's
// own clean-up: exit() without WinTerminate, and fatal signals (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT). It puts back the shell's tty
// modes and writes bytes prepared in advance (mouse off, attributes off,
// cursor on, keypad off, leave the alternate screen) using only
// async-signal-safe calls, then lets a fatal signal take its previous course.
#pragma once

#include <termios.h>

#include <string_view>

namespace win::terminal {

// Arms the restore for terminal `fd`; bytes longer than the buffer are cut.
void ArmEmergencyRestore(int fd, const termios& shellModes, std::string_view bytes);
// The display cleans up itself from here on; the previous fatal handlers return.
void DisarmEmergencyRestore();
// True once the emergency restore has run (the display must not draw then).
bool EmergencyRestoreRan();

}  // namespace win::terminal
