// The node poller: reads and checks the usernet header once, fills the node list
// with placeholders, then refreshes one node's line per call, round-robin.
#pragma once

#include "monitor/node_lines.h"
#include "usernet/status_line.h"

// Reads and checks the header of g_app.usernetFile and keeps its node count in
// g_app.nodeCount. Returns only on success; every failure ends in the fatal stop.
void ReadUsernetHeader();
// The same, but a failure, once its message has been shown, returns false.
bool TryReadUsernetHeader();

// Refreshes the cursor's node line and advances the cursor. 0 once the read
// access check passed; 1 when the file cannot be accessed for reading (the
// cursor then stays). A record that cannot be read in full, or that another
// process holds under a write lock, leaves its line as it was; it is tried
// once more on the next tick before the cursor moves on. A record that is the
// one its line was built from costs one read and changes nothing.
int PollNextNode();

// The same refresh while the program waits for another process's lock
// outside its loop (the wait's notice calls it at the timer's interval): the
// open file is kept (one renamed over it is taken up by the first tick after
// the wait), no box is shown, and with --scan nothing is read.
void PollNextNodeDuringWait();

// True when the last PollNextNode sent the node list nothing: the record read
// was the one shown and the file was not replaced, so there is nothing to paint.
bool LastPollChangedNothing();

// --scan after the file watch saw a write or a file renamed over the usernet
// file: the path looked at and every record read, as a tick of the timer
// reads them where the watch cannot carry the file. LastPollChangedNothing
// tells afterwards whether the list was sent anything.
void ScanAfterFileEvent();
