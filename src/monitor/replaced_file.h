// A usernet file replaced under the monitor: a BBS or a node that rewrites it
// as a new file and renames that over the old one, or that rewrites its
// header in place with another node count. The monitor would otherwise go on
// reading, and writing edits into, a layout no one else sees any more.
#pragma once

// When the path the file was opened with now names another file (or the open
// file was deleted and the path names a new one), opens the path again, reads
// its header and goes on with it. When the open file is still the one, reads
// its header's six bytes again. Either way, when the node count is not the
// one the monitor has, the node list is rebuilt (the selection kept where its
// node still exists) and every line is read again. False when nothing
// changed, or when the new file cannot be opened or its header is not valid
// yet (the file in use stays, and the next check tries again).
bool FollowReplacedUsernetFile();

// The same, only when the path names another file than the open one: one
// look at the path, no read (a header rewritten in place is a write, which
// the --scan watch sees and whose read finds it).
bool FollowRenamedUsernetFile();
