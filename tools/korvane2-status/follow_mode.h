// korvane2-status --follow: every node at start, then every change, as
// NDJSON or as time-stamped status lines, each pass written out at once.
#pragma once

#include <string>

// Runs until SIGINT, SIGTERM or a closed output; 0 then. Problems with the
// file go to standard error as they start and end, and following goes on. A
// write to standard output that fails otherwise (a full disk, /dev/full) is
// said on standard error and ends it with 1. A node's class is judged by the
// program's --hung-after.
int RunFollow(const std::string& path, bool json, unsigned intervalMs, unsigned hungAfterMinutes);
