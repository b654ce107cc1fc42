// The calls and pages /metrics counts, from a tracker of their own.
#pragma once

#include <cstdint>

#include "feed/follow.h"
#include "history/call_tracker.h"
#include "history/follow_sights.h"
#include "metrics_text.h"

// Turns follow passes into running totals. The tracker carries what is under way from one pass to
// the next, so passes go in once each and in order.
class CallCounter {
  public:
    void AfterPass(const FollowState& state, const FollowPass& pass, std::int64_t t) {
        for (const HistoryEvent& event : ObservePass(tracker_, state, pass, t)) {
            if (event.atStart) continue;
            switch (event.kind) {
                case HistoryEvent::Kind::CallBegan:
                    ++counts_.calls;
                    break;
                case HistoryEvent::Kind::PageBegan:
                    ++counts_.pages;
                    break;
                case HistoryEvent::Kind::PageEnded:
                    // Counted at the page's end, since the outcome is known only then: a page
                    // still open may be in pages already but is not in this total.
                    if (event.outcome == PageOutcome::Answered) ++counts_.pagesAnswered;
                    break;
                default:
                    break;
            }
        }
    }
    const CallCounts& counts() const { return counts_; }

  private:
    CallTracker tracker_;
    CallCounts counts_;
};
