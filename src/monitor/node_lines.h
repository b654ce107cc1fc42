// The node list's lines as the poller fills them, and what the poller knows
// of the records they were built from. Kept apart from the poller, so that
// taking up a new file can start the lines again without calling into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/inline_first.h"
#include "usernet/display_class.h"
#include "usernet/node_record.h"

// Appends one placeholder line per node and sets the cursor so that the first
// poll refreshes node 1.
void FillNodeList();

// Drops what the poller knows of the records shown, so that every line is
// built again (the file was replaced, or the list was filled anew).
void ForgetShownRecords();

struct ShownRecords {
    // The record each node's line was last built from, node k's bytes at
    // (k - 1) * kRecordSize, where known[k - 1] says there is one; compared
    // whole, a read that is the record shown costs one comparison. Not cleared
    // when made: at 65535 nodes it is 12 MB, and a page no record has been
    // written to yet then costs nothing.
    std::unique_ptr<unsigned char[]> records;
    // Up to 256 nodes, known and looks live here, beside the rest of the
    // tick's state, not on pages of the heap of their own.
    InlineFirstResource<256> knownStore;
    InlineFirstResource<256 * sizeof(DisplayClass)> looksStore;
    std::pmr::vector<unsigned char> known{&knownStore};
    // The look each line was last sent.
    std::pmr::vector<DisplayClass> looks{&looksStore};
    // True when the cursor's record failed its guarded read on the last tick
    // and is being tried again, so that one torn read does not cost a pass.
    bool retrying = false;

    unsigned Nodes() const { return static_cast<unsigned>(known.size()); }
    unsigned char* RecordOf(unsigned index) {
        return records.get() + std::size_t{index} * kRecordSize;
    }
    // Whether record `index` is known and is these kRecordSize bytes.
    // Compared eight bytes at a time in line rather than by memcmp: an idle
    // tick makes this one comparison, and libc's memcmp would be one more
    // page of code for it to fault into the TLB after a long sleep.
    bool Holds(unsigned index, const unsigned char* bytes) const {
        if (known[index] == 0) return false;
        const unsigned char* shown = records.get() + std::size_t{index} * kRecordSize;
        std::uint64_t differ = 0;
        std::size_t at = 0;
        for (; at + sizeof(std::uint64_t) <= kRecordSize; at += sizeof(std::uint64_t)) {
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, shown + at, sizeof a);
            std::memcpy(&b, bytes + at, sizeof b);
            differ |= a ^ b;
        }
        for (; at < kRecordSize; ++at) differ |= shown[at] ^ bytes[at];
        return differ == 0;
    }
    // Sized for `nodes`, none known, when it is not already.
    void Fit(unsigned nodes);

  private:
    void Refit(unsigned nodes);  // out of line: a tick finds it fitted
};
ShownRecords& PollerShownRecords();
