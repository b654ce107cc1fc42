// The call history's one writer: a SQLite database in WAL mode, so that any
// number of readers look at it while the exporter writes. A second writer on
// the same file is refused at the start. SQLite's write lock held by another
// process (a sqlite3 shell, a backup) is never waited for: the step says so
// and is tried again later, so the caller's passes go on meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/call_tracker.h"

struct sqlite3;

inline constexpr unsigned kDefaultKeepDays = 90;

// How a step went that needs SQLite's write lock. Busy: another process holds
// it; nothing changed, try again later.
enum class HistoryStep { Done, Busy, Failed };

class HistoryStore {
  public:
    // Opens or creates the database and makes it ready to write; nullptr with
    // the reason in error (a write lock held elsewhere among them).
    static std::unique_ptr<HistoryStore> Open(const std::string& path, unsigned keepDays,
                                              std::string& error);
    // Opens the file and takes the writer's lock, no more; Ready does the rest.
    static std::unique_ptr<HistoryStore> OpenFile(const std::string& path, unsigned keepDays,
                                                  std::string& error);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Makes the database ready to write (write-ahead log, the tables of a new
    // one; another version or kind fails) and takes what the last run left
    // open, for CallTracker::Resume, in one transaction.
    HistoryStep Ready(std::vector<LeftOpen>& left, std::string& error);

    // What the last run left open, for CallTracker::Resume, after Open.
    std::vector<LeftOpen> LeftOpenRows(std::string& error);

    // One pass: its events, and the writer's last pass, the last sight of
    // every open row, moved to t when something is open; rows ended more than the kept days ago go
    // once a day. One transaction. On a failure the events are kept and
    // written with the next pass, and error says why.
    bool Write(std::int64_t t, std::vector<HistoryEvent> events, bool anythingOpen,
               std::string& error);

    // Events waiting for a write that failed.
    std::size_t Pending() const { return pending_.size(); }

  private:
    HistoryStore() = default;
    HistoryStep Prepare(std::string& error);
    HistoryStep TakeLeftOpen(std::vector<LeftOpen>& left, std::string& error);
    struct EventStatement;
    static const EventStatement kEventStatements[];
    bool Apply(const HistoryEvent& event);
    bool RunEventStatement(const EventStatement& row, const HistoryEvent& event, std::int64_t id);
    bool Trim(std::int64_t t);
    bool Exec(const char* sql);

    struct OpenIds {
        std::int64_t call = 0, page = 0, down = 0;
    };
    sqlite3* db_ = nullptr;
    int writerFd_ = -1;  // holds the writer's lock for as long as the store is open
    std::string path_;
    bool prepared_ = false;
    unsigned keepDays_ = kDefaultKeepDays;
    std::int64_t nextTrim_ = 0;
    std::int64_t lastSeenWritten_ = 0;
    std::unordered_map<unsigned, OpenIds> open_;
    std::unordered_map<unsigned, OpenIds> staged_;  // open_'s changes in the transaction
    std::vector<HistoryEvent> pending_;
};
