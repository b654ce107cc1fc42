// The program's entry: start-up, the message loop and shutdown.
#pragma once

// Runs the monitor; gives the process exit status.
int RunKorvane();

// Handles the command line (--help, --version, anything else is a usage
// error), then runs the monitor when there are no arguments.
int KorvaneMain(int argc, char** argv);
