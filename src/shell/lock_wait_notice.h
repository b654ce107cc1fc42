// While the program waits for another process to let a record go (the
// commit's ten-second lock wait, a read waiting for a node to finish its
// write) its loop is held: a line on the screen says what it waits for and
// how long is left, and the list goes on being polled at the timer's
// interval, as far as the poller can without the loop.
#pragma once

#include "platform/dos/doscalls.h"

// The dos layer's wait notice (DosSetWaitNotice).
void ShowLockWait(const WAITNOTE& note);
