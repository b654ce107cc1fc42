// --scan on a local file wakes when a node writes, not on its timer: the
// feed's file watch on the usernet file and its folder (a file renamed over
// it is an event too). The timer then only keeps the looks that age with no
// write (a caller's record, probably hung once old), once a second while such
// a look is shown, and a whole read with a look at the path every
// FollowPacer::kSafetyPass for a write no event shows (one through a shared
// mapping). Where the watch cannot carry the file (a network or FUSE file
// system, no inotify, the file gone) or a line is shown not current, every
// tick reads the file as before.
#pragma once

#include "platform/basetypes.h"

// Watches the path the usernet file was opened with.
void ScanWatchStart();
void ScanWatchStop();

// The descriptor the loop waits on, or -1.
int ScanWatchDescriptor();
// Whether a write shows as an event now and every line is current; watches
// the file again first where it was not watched (it came back, or another
// took its name).
bool ScanWatchCarries();
// Takes the events waiting, and those of a writer's burst right after them;
// true when any concerns the file.
bool ScanWatchTakeEvents();

// Milliseconds between the update timer's ticks under --scan: the interval;
// while the watch carries the file and every line is current, at least a
// second when a look can age, and otherwise at least the safety read's time.
LONG ScanTimerMs();

// Counts a tick of tickMs without a whole read; true when the safety read is
// due.
bool ScanSafetyReadDue(LONG tickMs);
// A whole read was made: the safety read counts from here.
void ScanWholeReadMade();
