// --history FILE.db: the call history, written after every pass that saw a
// call, a page or a down time begin, change or end (and the last-seen time of
// what is open), by this exporter alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "feed/follow.h"
#include "history/call_tracker.h"
#include "history/history_store.h"

class HistoryOutput {
  public:
    using Log = std::function<void(const std::string&)>;
    HistoryOutput(std::string path, unsigned keepDays, Log log);

    // Opens the database and takes up what the last run left open; false
    // with the reason in error.
    bool Start(std::string& error);
    void AfterPass(const FollowState& state, const FollowPass& pass, std::int64_t t);
    void Stop();

  private:
    std::string path_;
    unsigned keepDays_;
    Log log_;
    CallTracker tracker_;
    std::unique_ptr<HistoryStore> store_;
    std::string failing_;  // the write problem last logged
    std::int64_t lastPass_ = 0;
};
