// A monitor that may not write the usernet file (this user may only read it,
// or --read-only asked for a screen that only watches) says so from the
// start: in our own line, with the actions greyed in the Options menu.
#pragma once

// Whether nothing may be written: the file is open for reading only, or
// --read-only asked for it.
bool WatchOnly();

// Shows the state when it changed since last shown (a file taken up again
// may be writable now), or, with always, in any case (a new list).
void ShowWatchOnlyState(bool always = false);

// True, after saying so, when nothing can be written: an action asks no
// question first.
bool RefusedAsWatchOnly();
