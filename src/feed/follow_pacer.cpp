#include "feed/follow_pacer.h"

FollowPacer::FollowPacer(const std::string& path, std::chrono::milliseconds interval)
    : interval_(interval) {
    watch_.Start(path);
    due_ = lastPass_ = std::chrono::steady_clock::now();
}

PassWait FollowPacer::Next(const FollowState& state, int stopFd, int outputFd,
                           const std::function<bool()>& wanted,
                           std::optional<std::chrono::steady_clock::time_point> passBy) {
    using Clock = std::chrono::steady_clock;
    lastPass_ = Clock::now();
    for (;;) {
        due_ += interval_;
        const auto now = Clock::now();
        if (due_ < now) due_ = now;  // a pass that overran starts the next at once
        const bool early = passBy && *passBy < due_;
        const PassWait wait = WaitForPass(stopFd, outputFd, early ? *passBy : due_, watch_.fd());
        if (wait == PassWait::Changed) {
            if (!watch_.Drain()) {
                due_ -= interval_;  // an event of the folder about another file
                continue;
            }
            watch_.Settle();
            due_ = Clock::now();  // the interval counts from this pass
            return wait;
        }
        if (wait != PassWait::Due) return wait;
        if (early) {
            due_ = Clock::now();  // the interval counts from this pass
            return wait;
        }
        watch_.Rewatch();
        if (!watch_.Trusted() || Clock::now() - lastPass_ >= kSafetyPass || (wanted && wanted()) ||
            !FollowLooksUnchanged(state)) {
            return wait;
        }
    }
}
