// Reading the call history: the last calls, the pages and how they ended, the
// down times and the counts per day, for korvane2-status and the listener.
// Read-only: a reader never writes the database nor blocks its writer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/call_tracker.h"

struct sqlite3;

// Where a list read newest first stopped: the last row given, by the time it
// began and its row id (rows that began in the same second, newest id first).
struct HistoryPosition {
    std::int64_t began = 0;
    std::int64_t id = 0;
    bool operator==(const HistoryPosition&) const = default;
};

struct HistoryFilter {
    std::optional<std::int64_t> since;  // seconds since 1970: what began from then on
    std::optional<unsigned> node;
    std::size_t limit = 0;  // at most this many rows of each kind, newest first; 0 is all
    // Only the rows after this one in the list's order (older): a continuation.
    std::optional<HistoryPosition> before;
};

struct CallEntry {
    std::int64_t id = 0;
    unsigned node = 0;
    std::string name, city, firstOperation, lastOperation;
    std::int64_t started = 0;
    std::optional<std::int64_t> ended;  // none while the call goes on
    std::int64_t lastSeen = 0;
};

struct PageEntry {
    std::int64_t id = 0;
    unsigned node = 0;
    std::string caller;
    std::int64_t began = 0;
    std::optional<std::int64_t> ended;
    std::optional<PageOutcome> outcome;
};

struct DownEntry {
    std::int64_t id = 0;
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

    // Each row as it is read, newest first, none held after its call: what
    // reading costs does not grow with the rows. `each` returns false to stop
    // early (the reading is then still a success). False with the reason in
    // error.
    bool EachCall(const HistoryFilter& filter, const std::function<bool(const CallEntry&)>& each,
                  std::string& error);
    bool EachPage(const HistoryFilter& filter, const std::function<bool(const PageEntry&)>& each,
                  std::string& error);
    bool EachDown(const HistoryFilter& filter, const std::function<bool(const DownEntry&)>& each,
                  std::string& error);

    // The same into a list, for a reader that wants them together (a limit
    // keeps it short).
    bool Calls(const HistoryFilter& filter, std::vector<CallEntry>& out, std::string& error);
    bool Pages(const HistoryFilter& filter, std::vector<PageEntry>& out, std::string& error);
    bool Downs(const HistoryFilter& filter, std::vector<DownEntry>& out, std::string& error);
    // Oldest first; limit is the number of latest days. A day at a time, each
    // read through the index by its span of time.
    bool Daily(const HistoryFilter& filter, std::vector<DayEntry>& out, std::string& error);

  private:
    HistoryReader() = default;
    bool LastPass(std::int64_t& lastPass, std::string& error);
    sqlite3* db_ = nullptr;
    std::string path_;
};

// The statements the reader runs for a filter, as SQL text, for EXPLAIN QUERY
// PLAN (bench/history): calls, pages, down times, and a day's calls and pages.
std::vector<std::string> HistoryQueriesFor(const HistoryFilter& filter);

// Seconds since 1970 for the local midnight that begins a YYYY-MM-DD date;
// none when the text is no such date.
std::optional<std::int64_t> LocalDateStart(const std::string& date);
