/*
 * Asks terminfo whether a terminal type is usable, by loading the type, testing one capability and
 * unloading it, and turns capability strings into plain bytes.
 */
#include "platform/win/terminal/terminfo.h"

#include <curses.h>
// Last: it defines a macro for every capability name.
#include <term.h>

namespace win::terminal {
namespace {

// Where AppendToExpansion writes: the tputs callback has no user argument, so this is set only
// during that call.
std::string* gExpansion = nullptr;

int AppendToExpansion(int c) {
    gExpansion->push_back(static_cast<char>(c));
    return c;
}

}  // namespace

bool TerminalTypeUsable(const char* term, int fd, std::string& whyNot) {
    int error = 0;
    if (setupterm(term, fd, &error) != OK) {
        whyNot = error == -1 ? "no terminfo database was found"
                             : std::string("the terminal type \"") + term + "\" is unknown";
        return false;
    }
    const bool addressable = StringCapability("cup") != nullptr;
    // Frees the entry setupterm loaded, so the test for "cup" must come first.
    del_curterm(cur_term);
    if (!addressable) {
        whyNot = std::string("the terminal type \"") + term + "\" cannot move the cursor";
        return false;
    }
    return true;
}

const char* StringCapability(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr gives -1 cast to a pointer for a name that is no string capability.
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

std::string ExpandedCapability(const char* value) {
    std::string out;
    if (value == nullptr) return out;
    gExpansion = &out;
    tputs(value, 1, AppendToExpansion);
    gExpansion = nullptr;
    return out;
}

}  // namespace win::terminal
