// --history FILE.db: the call history, written after every pass that saw a
// call, a page or a down time begin, change or end (and the writer's last
// pass while something is open), by this exporter alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "export_output.h"
#include "history/call_tracker.h"
#include "history/history_store.h"

class HistoryOutput final : public ExportOutput {
  public:
    const char* OptionName() const override { return "--history"; }
    void AddOptions(CLI::App& app) override;
    bool Wanted() const override { return path_.has_value(); }
    void CheckOptions() const override;
    // Opens the database and takes up what the last run left open.
    ExportResult Start() override;
    ExportResult AfterPass(const ExportPass& pass) override;
    void Stop() override;

    // The database asked for, for the listener's /api/history and /api/daily.
    const std::optional<std::string>& Path() const { return path_; }

  private:
    std::optional<std::string> path_;
    unsigned keepDays_ = kDefaultKeepDays;
    CLI::Option* keepDaysOption_ = nullptr;
    CallTracker tracker_;
    std::unique_ptr<HistoryStore> store_;
    std::string failing_;  // the write problem last logged
    std::int64_t lastPass_ = 0;
};
