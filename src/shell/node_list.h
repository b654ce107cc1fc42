// The node list over the main window's list box: lines by zero-based index.
// The shell hands these to the engine as its node list (MonitorCalls).
#pragma once

#include "usernet/display_class.h"

// Appends `count` lines in one go, each shown as not read yet.
void NodeListAppendLines(const char* const* texts, unsigned count);
void NodeListReplace(int index, const char* text);
// How the line looks beside its text after a poll: the class of the status
// read, or NotCurrent when the record could not be read this time.
void NodeListSetClass(int index, DisplayClass displayClass);
// A poll that found the record its line shows: nothing to set, but a bell
// held back by its spacing may be due now.
void NodeListNoteUnchanged();
// The first line in view (0 when the list is at its top).
int NodeListTopLine();
// Empties the list, for a file whose node count changed.
void NodeListClear();
