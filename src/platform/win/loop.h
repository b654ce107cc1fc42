// The parts of the message loop, in the order a message is looked for:
// posted messages, then input, then a due timer, then a window to paint.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

namespace win {

// The next message if one is ready now; false when the loop would wait.
bool PeekNext(QMSG& qmsg);
// The next message, waiting for input or the next timer as long as needed.
// The screen is flushed before every wait.
void GetNext(QMSG& qmsg);

// Reads one input event from the display and turns it into messages;
// false when no input is pending.
bool ProcessOneInput();
// Drops the keys, pastes and clicks typed before now, those still to be read
// and those already posted as WM_CHAR, so that none answers a question that
// is opening; a resize or a terminate request is still handled.
void DiscardTypeAhead();

// A WM_TIMER for the first due timer; the timer's next due time moves on.
bool TakeDueTimer(QMSG& qmsg);
// When the next timer is due, or -1 when no timer runs.
std::int64_t NextTimerDue();
// Whether a timer is due now.
bool TimerDue();
void DropTimersOf(HWND hwnd);

// A WM_DESCRIPTOR when the watched descriptor has become readable since the
// last wait.
bool TakeReadyDescriptor(QMSG& qmsg);

// A WM_PAINT for the first window (parents first) with something invalid.
bool TakePaint(QMSG& qmsg);

// Builds the screen from the windows and sends the changed cells.
void ComposeAndFlush();
// The window shown at a screen cell, or NULLHANDLE.
HWND WindowAtCell(int col, int row);

}  // namespace win
