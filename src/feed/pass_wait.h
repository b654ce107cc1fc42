// The wait between two passes of a follower: until the interval is up, a
// stop signal (SIGINT, SIGTERM) arrives, or the reader of our output goes
// away. Signals are taken through a descriptor, so no handler runs in the
// middle of a pass and threads started later inherit the blocked mask.
#pragma once

#include <chrono>

enum class PassWait { Due, Stop, OutputClosed, Changed };

// Blocks SIGINT and SIGTERM for a descriptor to read them from, and ignores
// SIGPIPE so that a closed pipe shows as a failed write. Call before any
// thread starts. -1 when the system refuses.
int OpenStopSignals();

// Waits until `due`. With watchFd >= 0 (the output), a reader that has gone
// ends the wait as OutputClosed; with changeFd >= 0 (a FileWatch), events
// waiting on it end it as Changed.
PassWait WaitForPass(int stopFd, int watchFd, std::chrono::steady_clock::time_point due,
                     int changeFd = -1);
