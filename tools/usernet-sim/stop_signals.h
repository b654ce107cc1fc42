// SIGTERM, SIGINT and SIGHUP end the long-running subcommands cleanly.
#pragma once

#include <signal.h>

// Blocks the stop signals, so they are taken only where the command waits.
sigset_t BlockStopSignals();

// Waits up to seconds (0 and below: no limit) for a stop signal; true when
// one arrived.
bool WaitForStopSignal(const sigset_t& signals, double seconds);
