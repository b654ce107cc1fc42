#include "app/error.h"

#include <cstdio>
#include <cstdlib>

namespace {

FailureRoutines g_routines;

}  // namespace

void UseFailureRoutines(const FailureRoutines& routines) {
    g_routines = routines;
}

void ShowError(const char* text) {
    if (g_routines.showError != nullptr) {
        g_routines.showError(text);
        return;
    }
    // Before the program handed its box over there is no screen to show it on.
    std::fprintf(stderr, "korvane2: %s\n", text != nullptr ? text : "");
}

void FatalStop() {
    if (g_routines.fatalStop != nullptr) g_routines.fatalStop();
    // A stop that came back would leave the program going on a file it gave up.
    std::fputs("korvane2: the fatal stop returned\n", stderr);
    std::abort();
}
