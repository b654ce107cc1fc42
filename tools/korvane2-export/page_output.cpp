#include "page_output.h"

#include "history/follow_sights.h"

void PageOutput::AfterPass(const FollowState& state, const FollowPass& pass, std::int64_t t) {
    commands_.Take(ObservePass(tracker_, state, pass, t));
}
