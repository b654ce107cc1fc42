#pragma once

#include <cstdint>

#include "feed/follow.h"
#include "history/call_tracker.h"
#include "page_commands.h"

// --on-page and --on-page-end, over a tracker of their own.

class PageOutput {
  public:
    PageOutput(PageCommandSettings settings, PageCommands::Log log)
        : commands_(std::move(settings), std::move(log)) {}
    void AfterPass(const FollowState& state, const FollowPass& pass, std::int64_t t);
    void Stop() { commands_.Stop(); }

  private:
    CallTracker tracker_;
    PageCommands commands_;
};
