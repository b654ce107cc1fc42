// Which lines need the sysop, kept beside the list from every poll, so that
// a key can go to the next one and the terminal's title can count them.
#pragma once

#include "usernet/display_class.h"

// The class a poll found for the line at index. A record that could not be
// read changes nothing: the line keeps the class of its last good read.
void NodeFinderNote(int index, DisplayClass displayClass);
// Forgets every line (a list built anew).
void NodeFinderClear();

// The class of the line's last good read; NotCurrent before the first.
DisplayClass NodeFinderClassOf(int index);

// Lines whose last good read was a node paging the sysop.
int NodeFinderPagingCount();

// The index of the next line after `after` (wrapping round, -1 to start at
// the top) whose node pages the sysop, or failing that whose drop is
// pending; -1 when no line needs the sysop.
int NodeFinderNextNeedingSysop(int after);
