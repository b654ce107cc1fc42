// A line on the screen while the program waits for another process to let a
// record go (the commit's ten-second lock wait, a read waiting for a node to
// finish its write): the loop is held then, so the list stops changing, and
// the line says why and how long is left.
#pragma once

#include "platform/dos/doscalls.h"

// The dos layer's wait notice (DosSetWaitNotice).
void ShowLockWait(const WAITNOTE& note);
