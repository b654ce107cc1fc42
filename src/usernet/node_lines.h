// The node list's lines as the poller fills them, and what the poller knows
// of the records they were built from. Kept apart from the poller, so that
// taking up a new file can start the lines again without calling into it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Appends one placeholder line per node and sets the cursor so that the first
// poll refreshes node 1.
void FillNodeList();

// Drops what the poller knows of the records shown, so that every line is
// built again (the file was replaced, or the list was filled anew).
void ForgetShownRecords();

struct ShownRecords {
    // The digest of the record each node's line was last built from; empty
    // until then.
    std::vector<std::optional<std::uint64_t>> digests;
    // True when the cursor's record failed its guarded read on the last tick
    // and is being tried again, so that one torn read does not cost a pass.
    bool retrying = false;
};
ShownRecords& PollerShownRecords();
