// Questions to terminfo, kept apart because term.h defines a macro for every
// capability name.
#pragma once

#include <string>

namespace win::terminal {

// Whether a terminal type can carry the window system, asked without
// starting ncurses or writing a byte: false with a reason for a type terminfo
// does not know, or one that cannot address the cursor (dumb, hardcopy).
bool TerminalTypeUsable(const char* term, int fd, std::string& whyNot);

// The current terminal's string capability `name`, or nullptr when absent.
const char* StringCapability(const char* name);

// A capability's bytes with its padding expanded, to send later on our own.
std::string ExpandedCapability(const char* value);

}  // namespace win::terminal
