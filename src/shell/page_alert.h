// When to ring for a node paging the sysop: once as it starts paging (or on
// the first pass, for one already paging), not again while it goes on, and
// never more than once a second however many nodes page at once.
#pragma once

#include <cstdint>

#include "usernet/display_class.h"

// Notes the class a poll found for the line at index, at the loop's time in
// milliseconds; true when the alarm is to sound now. A bell held back by the
// one-second spacing sounds at the first note after the second is up.
bool PageAlertNote(int index, DisplayClass displayClass, std::uint32_t nowMs);

// A bell is owed and waits for the spacing (a note with index -1 rings it
// when its time has come, changing nothing else).
bool PageAlertHeld();

// Forgets every node and the last bell (the list made at start-up).
void PageAlertReset();

// Forgets every node but not when the last bell rang (a list built anew for a
// replacing file), so the bells stay a second apart.
void PageAlertForgetNodes();
