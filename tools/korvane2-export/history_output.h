// --history FILE.db: the call history, written after every pass that saw a
// call, a page or a down time begin, change or end (and the writer's last
// pass while something is open), by this exporter alone. A write lock another
// process holds, at the start or later, is waited for without holding up a
// pass: what the passes saw is written once it is let go.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export_output.h"
#include "history/call_tracker.h"
#include "history/history_store.h"

class HistoryOutput final : public ExportOutput {
  public:
    const char* OptionName() const override { return "--history"; }
    void AddOptions(CLI::App& app) override;
    bool Wanted() const override { return path_.has_value(); }
    void CheckOptions() const override;
    // Opens the database and takes up what the last run left open (or waits
    // for the write lock to do so).
    ExportResult Start() override;
    ExportResult AfterPass(const ExportPass& pass) override;
    bool WantsPass() const override;
    void Stop() override;

    // The database asked for, for the listener's /api/history and /api/daily.
    const std::optional<std::string>& Path() const { return path_; }

  private:
    // A pass's sights, kept while the database is not ready.
    struct KeptPass {
        std::int64_t t = 0;
        unsigned nodeCount = 0;
        std::vector<std::pair<unsigned, NodeRecord>> changed;
        std::vector<unsigned> removed;
    };
    ExportResult TakeUp();
    void Keep(const ExportPass& pass);
    std::vector<HistoryEvent> ObserveKept();
    void Write(std::int64_t t, std::vector<HistoryEvent> events);

    std::optional<std::string> path_;
    unsigned keepDays_ = kDefaultKeepDays;
    CLI::Option* keepDaysOption_ = nullptr;
    CallTracker tracker_;
    std::unique_ptr<HistoryStore> store_;
    bool ready_ = false;  // taken up: the tracker has resumed
    std::vector<KeptPass> kept_;
    std::string failing_;  // the write problem last logged
    std::int64_t lastPass_ = 0;
};
