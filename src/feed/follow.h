// The follow core: reads a usernet file whole every pass, read-only, and tells
// which nodes changed since the last pass. Only records whose bytes differ
// from the last ones taken need the usernet reader's guard (a shared lock on
// the record for one read that must agree with the pass's read); a record
// that fails it keeps its last state until a later pass takes it.
// The header is read every pass, so a node count that changes is followed,
// and a file replaced under the same path is opened again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/observed_time.h"
#include "usernet/display_class.h"
#include "usernet/node_record.h"
#include "usernet/usernet_reader.h"

struct FollowNode {
    bool known = false;  // a record has been taken for this node
    NodeRecord record{};
    ObservedTime observed;  // when the record shown was taken
    // The record's time of day as seconds since 1970, placed as AgeSeconds
    // places it when it was taken; none when it is no time of day.
    std::optional<std::int64_t> updatedEpoch;
    // Its class when it was observed: a record that stays the same is
    // reported again, observed anew, when its age alone changes its class
    // (a node with a caller that turns probably hung).
    DisplayClass shownClass = DisplayClass::NotCurrent;
};

enum class FollowProblem {
    None,
    CannotOpen,      // missing, or the system refused to open it
    CannotRead,      // the read itself failed
    ShortHeader,     // fewer than the header's 6 bytes
    BadVersion,      // version outside 150 to 155
    RecordsMissing,  // the file ends before the header's last record
};

struct FollowPass {
    FollowProblem problem = FollowProblem::None;
    std::string message;            // names the file and what is wrong; empty with None
    std::vector<unsigned> changed;  // nodes whose shown record changed, ascending
    std::vector<unsigned> removed;  // nodes the header no longer has
    unsigned held = 0;              // changed records the guard turned away this pass
    bool reopened = false;          // the path was opened (again) this pass
};

// What a stat of the file says of its contents: a write moves one of them.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct FollowState {
    std::string path;
    int fd = -1;
    OpenedFile opened;  // which file fd is, for the look at the path
    bool haveHeader = false;
    // Node k at index k - 1, as many as the header last read announced.
    std::vector<FollowNode> nodes;
    std::vector<unsigned char> block;    // the whole file as the last pass read it
    std::vector<unsigned char> recheck;  // the guard's read
    // The records last taken, laid out as in the file from the first record
    // on, so that an unchanged file is one comparison of two buffers.
    std::vector<unsigned char> taken;
    unsigned knownCount = 0;  // nodes with a record taken
    FileStamp stamp;          // the file's as the last pass looked, before its read
    // The last pass took every record and found no problem: until the file
    // changes, another would find nothing new.
    bool settled = false;
    // The program's --hung-after, by which each node's class is judged.
    unsigned hungAfterMinutes = kDefaultHungAfterMinutes;
};

// hungAfterMinutes is the program's --hung-after, kept in the state.
void FollowStart(FollowState& state, const std::string& path,
                 unsigned hungAfterMinutes = kDefaultHungAfterMinutes);
// One pass: stat, one read of the whole file, the guard for what changed.
FollowPass FollowOnce(FollowState& state);
void FollowStop(FollowState& state);
// One stat of the path: true when it still names the file open, whose size
// and times are those the last pass saw, and that pass was settled. A write
// within the timestamps' granularity of the last look can hide from this, so
// it only stands in for a pass between a FileWatch's events.
bool FollowLooksUnchanged(const FollowState& state);

// Nodes 1 to nodes.size() with a record taken, for outputs that show them all.
inline bool FollowKnown(const FollowState& state, unsigned k) {
    return k >= 1 && k <= state.nodes.size() && state.nodes[k - 1].known;
}
