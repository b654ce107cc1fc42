// The follow core's pass as the tracker takes it.
#pragma once

#include <cstdint>
#include <vector>

#include "feed/follow.h"
#include "history/call_tracker.h"

// The records of the nodes the pass changed.
inline std::vector<NodeSight> ChangedSights(const FollowState& state, const FollowPass& pass) {
    std::vector<NodeSight> sights;
    sights.reserve(pass.changed.size());
    for (unsigned k : pass.changed) {
        if (FollowKnown(state, k)) sights.push_back({k, &state.nodes[k - 1].record});
    }
    return sights;
}

// One pass into the tracker; a pass that could not read the file tells nothing.
inline std::vector<HistoryEvent> ObservePass(CallTracker& tracker, const FollowState& state,
                                             const FollowPass& pass, std::int64_t t) {
    if (pass.problem != FollowProblem::None) return {};
    return tracker.Observe(t, static_cast<unsigned>(state.nodes.size()), ChangedSights(state, pass),
                           pass.removed);
}
