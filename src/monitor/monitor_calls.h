// What the engine asks of the program around it: the node list the engine
// fills (its message box and fatal stop are app/error.h's). The program hands
// its own over before it starts the engine; a test hands over recording ones.
// The engine names nothing above it.
#pragma once

#include "usernet/display_class.h"

struct MonitorCalls {
    // The node list: lines by zero-based index.
    // Appends `count` lines in one go, each shown as not read yet.
    void (*appendLines)(const char* const* texts, unsigned count) = nullptr;
    void (*replaceLine)(int index, const char* text) = nullptr;
    // How the line looks beside its text after a poll: the class of the
    // status read, or NotCurrent when the record could not be read this time.
    void (*setLineClass)(int index, DisplayClass displayClass) = nullptr;
    // A poll that found the record its line shows: nothing to set, but a bell
    // held back by its spacing may be due now.
    void (*noteUnchanged)() = nullptr;
    // The first line in view (0 when the list is at its top).
    int (*topLine)() = nullptr;
    // Empties the list, for a file whose node count changed.
    void (*clearLines)() = nullptr;
};

// Hands the engine the calls it uses from now on; every one must be set.
void UseMonitorCalls(const MonitorCalls& calls);

// The calls last handed over, for the engine's own files.
const MonitorCalls& HeldMonitorCalls();
