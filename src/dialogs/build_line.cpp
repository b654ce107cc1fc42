#include <string>

#include "dialogs/about_dialog.h"

// __DATE__ gives "Mmm dd yyyy" with a space before a one-digit day; GCC and
// Clang take both macros from SOURCE_DATE_EPOCH when it is set.
std::string BuildLine() {
    std::string date = __DATE__;
    if (date.size() > 4 && date[4] == ' ') date[4] = '0';
    return "Compiled " + date + ", at " + __TIME__;
}
