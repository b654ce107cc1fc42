// Reading the call history: the last calls, the pages and how they ended, the
// down times and the counts per day, for korvane2-status and the listener.
// Read-only: a reader never writes the database nor blocks its writer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/call_tracker.h"

struct sqlite3;

struct HistoryFilter {
    std::optional<std::int64_t> since;  // seconds since 1970: what began from then on
    std::optional<unsigned> node;
    std::size_t limit = 0;  // at most this many rows of each kind, newest first; 0 is all
};

struct CallEntry {
    unsigned node = 0;
    std::string name, city, firstOperation, lastOperation;
    std::int64_t started = 0;
    std::optional<std::int64_t> ended;  // none while the call goes on
    std::int64_t lastSeen = 0;
};

struct PageEntry {
    unsigned node = 0;
    std::string caller;
    std::int64_t began = 0;
    std::optional<std::int64_t> ended;
    std::optional<PageOutcome> outcome;
};

struct DownEntry {
    unsigned node = 0;
    DownKind kind = DownKind::Offline;
    std::int64_t began = 0;
    std::optional<std::int64_t> ended;
};

// One local day, by the day a call or page began.
struct DayEntry {
    std::string date;  // YYYY-MM-DD, local time
    std::int64_t calls = 0;
    std::int64_t callers = 0;  // distinct names
    std::int64_t secondsOn = 0;
    std::int64_t pages = 0;
    std::int64_t answered = 0;
};

class HistoryReader {
  public:
    static std::unique_ptr<HistoryReader> Open(const std::string& path, std::string& error);
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Newest first. Each returns false with the reason in error.
    bool Calls(const HistoryFilter& filter, std::vector<CallEntry>& out, std::string& error);
    bool Pages(const HistoryFilter& filter, std::vector<PageEntry>& out, std::string& error);
    bool Downs(const HistoryFilter& filter, std::vector<DownEntry>& out, std::string& error);
    // Oldest first; limit is the number of latest days.
    bool Daily(const HistoryFilter& filter, std::vector<DayEntry>& out, std::string& error);

  private:
    HistoryReader() = default;
    sqlite3* db_ = nullptr;
    std::string path_;
};

// Seconds since 1970 for the local midnight that begins a YYYY-MM-DD date;
// none when the text is no such date.
std::optional<std::int64_t> LocalDateStart(const std::string& date);
