// Standard error through a relay: a pipe of our own takes the place of
// descriptor 2 and a thread passes its lines on to the real standard error.
// The pipe does not block, so a log reader that stopped (a full pipe, a stuck
// journal) holds up no thread that serves or reads, nor the stop; a line
// that finds the pipe full is lost. The listener's lines (one per bad
// request, at worst) are thinned to one a second, with the count of those
// left out.
#pragma once

#include <chrono>
#include <string>

// Call before any thread starts. False with error when the system refuses;
// standard error is then left as it was.
bool StartLogRelay(std::string& error);

// Gives the relay up to grace to pass on what is queued, then puts the real
// standard error back unless it is blocked; the thread is left to end with
// the process.
void DrainLogRelay(std::chrono::milliseconds grace);
