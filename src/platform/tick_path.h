// Marks the code an idle timer tick runs through: the loop's turn, the timer's
// dispatch, the poll of one record and the look for output. GCC places these
// functions together in the hot text section, so that a tick woken after a
// long sleep, with cold caches and TLB, touches a few pages of code instead
// of one in each file it passes through.
#pragma once

#define TICK_PATH [[gnu::hot]]
