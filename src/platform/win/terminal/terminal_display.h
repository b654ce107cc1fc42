// The terminal back end of the window system, on ncursesw.
#pragma once

#include <memory>
#include <string>

#include "platform/win/display.h"

namespace win {

// Takes over the terminal on stdin/stdout. Gives nullptr and the reason when
// there is no usable terminal; the terminal is left untouched then. A program
// passes it to WinUseDisplayFactory.
std::unique_ptr<Display> CreateTerminalDisplay(std::string& whyNot);

}  // namespace win
