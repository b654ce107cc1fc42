// When a follower's next pass is due. On a local file a write wakes it at
// once (a FileWatch event; a burst of writes is one pass), and the interval
// costs one stat of the path while the file stays as the last pass saw it,
// with a whole pass at the least every kSafetyPass for what no event and no
// stat shows (a write through a shared mapping). Where events cannot be had
// (a network share, no inotify, a file not there), every interval is a pass.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "feed/file_watch.h"
#include "feed/follow.h"
#include "feed/pass_wait.h"

class FollowPacer {
  public:
    static constexpr std::chrono::seconds kSafetyPass{30};

    FollowPacer(const std::string& path, std::chrono::milliseconds interval);

    // Waits for the next pass: Due or Changed (make it), or Stop and
    // OutputClosed (as WaitForPass). Call right after each pass. `wanted`,
    // asked at each interval, makes a pass of it when the caller has
    // something of its own to do on a pass; passBy, when before the next
    // interval, makes a pass then.
    PassWait Next(const FollowState& state, int stopFd, int outputFd,
                  const std::function<bool()>& wanted = {},
                  std::optional<std::chrono::steady_clock::time_point> passBy = std::nullopt);

    // Whether writes wake the follower (for what it tells its user).
    bool Watching() const { return watch_.Trusted(); }

  private:
    FileWatch watch_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point due_;
    std::chrono::steady_clock::time_point lastPass_;
};
