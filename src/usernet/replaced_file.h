// A usernet file replaced under the monitor: a BBS or a node that rewrites it
// as a new file and renames that over the old one. The monitor would otherwise
// go on reading, and writing edits into, a file no one else sees any more.
#pragma once

// When the path the file was opened with now names another file (or the open
// file was deleted and the path names a new one), opens the path again, reads
// its header and goes on with it; the node list is rebuilt when the node count
// changed. False when the open file is still the one the path names, or when
// the new file cannot be opened or its header is not valid yet (the old file
// stays open and the next check tries again).
bool FollowReplacedUsernetFile();
