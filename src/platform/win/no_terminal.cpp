// Built only while the terminal back end is missing from the tree.
#include "platform/win/display.h"

namespace win {

std::unique_ptr<Display> CreateTerminalDisplay(std::string& whyNot) {
    whyNot = "built without a terminal back end";
    return nullptr;
}

}  // namespace win
