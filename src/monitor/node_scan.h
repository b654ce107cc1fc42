// --scan: every node's record on each tick, instead of one node a tick.
//
// The node area is read a piece at a time, the header and bitmaps with the
// first piece: a piece that fits the processor's cache is compared with the
// records shown while it is still there, which costs less than comparing one
// read of the whole area. A record whose bytes differ from the ones its line
// was built from gets the reader's guard, one shared lock and one read for the
// changed records of a piece; one that passes is shown, one that does not is
// shown not current and tried again on the next tick.
//
// A turn of the loop builds the lines in view and up to a thousand more: after
// the first read of a large host, or a file replaced under it, the rest follow
// in the next turns (ShowPendingScanLines), each after the screen has been
// drawn and input taken, so that the first screen does not wait for 65535
// lines.
#pragma once

enum class ScanResult {
    Quiet,     // every record read is the one shown: nothing was sent
    Shown,     // lines or looks were sent to the node list
    Replaced,  // the header changed and the file or its node count was taken up anew
};

ScanResult ScanEveryNode();

// No line is shown not current: none was held by a node or missing from the
// file at the last read, which a lock let go or no write would not tell.
bool ScanShowsEveryLineCurrent();

// A line shows a record whose look can change with no write (a caller's:
// it is probably hung once old enough).
bool ScanShowsALookThatCanAge();

// With no read: judges again the looks of records shown that can change as
// they age (once a second of the day); true when it sent the list a look.
bool ScanJudgeAges();

// True while changed records are left for later turns.
bool ScanLinesPending();

// Reads and shows the next of them, the lines in view first; false when it
// sent the node list nothing.
bool ShowPendingScanLines();
