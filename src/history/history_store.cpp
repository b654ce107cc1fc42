#include "history/history_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "history/history_schema.h"
#include "history/sqlite_statement.h"

namespace {

// In seconds: the unit of the keeping period and the time between two trims.
constexpr std::int64_t kDay = 86'400;

// Whether the last call failed for SQLite's write lock another process holds
// (or, in rollback mode, a lock that keeps readers out).
bool Busy(sqlite3* db) {
    return (sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY;
}

}  // namespace

// What an event writes: one statement, its parameters ?1, ?2, ... taken from
// the event in the order of binds, and what becomes of the node's open row
// of that table (the one id points at).
enum class EventField { None, Node, Row, Name, City, FirstOperation, Operation, At, Outcome, Down };
enum class RowEffect { Begins, Changes, Ends };
struct HistoryStore::EventStatement {
    HistoryEvent::Kind kind;
    const char* sql;
    std::array<EventField, 6> binds;  // None past the last
    std::int64_t OpenIds::*id;
    RowEffect effect;
};

namespace {
using Kind = HistoryEvent::Kind;
using F = EventField;
}  // namespace

const HistoryStore::EventStatement HistoryStore::kEventStatements[] = {
    {Kind::CallBegan,
     "INSERT INTO calls (node, name, city, first_operation, last_operation, started, last_seen) "
     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
     {F::Node, F::Name, F::City, F::FirstOperation, F::Operation, F::At},
     &OpenIds::call,
     RowEffect::Begins},
    {Kind::CallChanged,
     "UPDATE calls SET name = ?2, city = ?3, first_operation = ?4, last_operation = ?5, "
     "last_seen = ?6 WHERE id = ?1",
     {F::Row, F::Name, F::City, F::FirstOperation, F::Operation, F::At},
     &OpenIds::call,
     RowEffect::Changes},
    {Kind::CallEnded,
     "UPDATE calls SET name = ?2, city = ?3, first_operation = ?4, last_operation = ?5, "
     "ended = ?6, duration = ?6 - started, last_seen = max(last_seen, ?6) WHERE id = ?1",
     {F::Row, F::Name, F::City, F::FirstOperation, F::Operation, F::At},
     &OpenIds::call,
     RowEffect::Ends},
    {Kind::PageBegan,
     "INSERT INTO pages (node, caller, began, last_seen) VALUES (?1, ?2, ?3, ?3)",
     {F::Node, F::Name, F::At},
     &OpenIds::page,
     RowEffect::Begins},
    {Kind::PageEnded,
     "UPDATE pages SET ended = ?2, outcome = ?3, last_seen = max(last_seen, ?2) WHERE id = ?1",
     {F::Row, F::At, F::Outcome},
     &OpenIds::page,
     RowEffect::Ends},
    {Kind::DownBegan,
     "INSERT INTO down_times (node, kind, began, last_seen) VALUES (?1, ?2, ?3, ?3)",
     {F::Node, F::Down, F::At},
     &OpenIds::down,
     RowEffect::Begins},
    {Kind::DownEnded,
     "UPDATE down_times SET ended = ?2, last_seen = max(last_seen, ?2) WHERE id = ?1",
     {F::Row, F::At},
     &OpenIds::down,
     RowEffect::Ends},
};

// Makes the database the current version: a new or empty file gets the
// tables; one of another version or no history of ours is refused.
HistoryStep HistoryStore::Prepare(std::string& error) {
    if (prepared_) return HistoryStep::Done;
    sqlite3* db = db_;
    const std::string& path = path_;
    auto failed = [&](const std::string& why) {
        error = path + ": " + why;
        return Busy(db) ? HistoryStep::Busy : HistoryStep::Failed;
    };
    auto exec = [&](const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        error = path + ": " + (message != nullptr ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        return false;
    };
    auto step = [&] { return Busy(db) ? HistoryStep::Busy : HistoryStep::Failed; };
    {
        SqlStatement wal(db, "PRAGMA journal_mode = WAL");
        const int rc = wal.Step();
        if (rc != SQLITE_ROW && Busy(db)) return failed(wal.Error());
        if (rc != SQLITE_ROW || wal.Text(0) != "wal") {
            error = path + ": cannot use write-ahead logging: " + wal.Error();
            return HistoryStep::Failed;
        }
    }
    // A crash of the machine may lose the last passes, never the database.
    if (!exec("PRAGMA synchronous = NORMAL")) return step();
    std::string why;
    const int version = HistorySchemaVersionOf(db, why);
    if (version < 0) return failed(why);
    if (version != kHistorySchemaVersion) {
        if (version != 0) {
            error = path + ": history version " + std::to_string(version) +
                    ", this program writes version " + std::to_string(kHistorySchemaVersion);
            return HistoryStep::Failed;
        }
        if (!exec("BEGIN IMMEDIATE")) return step();
        // Counted inside the transaction: another writer may have made
        // tables while this one waited.
        SqlStatement tables(db, "SELECT count(*) FROM sqlite_schema");
        if (tables.Step() != SQLITE_ROW) {
            const HistoryStep result = failed(tables.Error());
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return result;
        }
        if (tables.Int(0) != 0) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            error = path + ": a database that is not a korvane2 call history";
            return HistoryStep::Failed;
        }
        if (!exec(kHistorySchemaSql) || !exec(kHistoryIndexesSql) || !exec("COMMIT")) {
            const HistoryStep result = step();
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return result;
        }
    }
    // An older database of this version gets the indexes its readers need;
    // what it stores stays as it is.
    if (version == kHistorySchemaVersion && !exec(kHistoryIndexesSql)) return step();
    prepared_ = true;
    return HistoryStep::Done;
}

std::unique_ptr<HistoryStore> HistoryStore::OpenFile(const std::string& path, unsigned keepDays,
                                                     std::string& error) {
    std::unique_ptr<HistoryStore> store(new HistoryStore);
    store->path_ = path;
    store->keepDays_ = keepDays;
    // The writer's lock is a lock of the whole file that SQLite's own record
    // locks do not touch; the descriptor stays open while SQLite has the
    // file, so closing it cannot drop SQLite's locks.
    // Without blocking, and only a regular file: a FIFO by that name would
    // otherwise hold the start.
    store->writerFd_ =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
    if (store->writerFd_ < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(store->writerFd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    if (::flock(store->writerFd_, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? path + ": another korvane2-export writes this history"
                                     : path + ": cannot lock it: " + std::strerror(errno);
        return nullptr;
    }
    if (sqlite3_open_v2(path.c_str(), &store->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error =
            path + ": " + (store->db_ != nullptr ? sqlite3_errmsg(store->db_) : "cannot open it");
        return nullptr;
    }
    // No wait at all for someone else's write lock: a pass that waited would
    // miss what the file showed meanwhile; the step is tried again instead.
    sqlite3_busy_timeout(store->db_, 0);
    return store;
}

std::unique_ptr<HistoryStore> HistoryStore::Open(const std::string& path, unsigned keepDays,
                                                 std::string& error) {
    std::unique_ptr<HistoryStore> store = OpenFile(path, keepDays, error);
    if (!store || store->Prepare(error) != HistoryStep::Done) return nullptr;
    return store;
}

HistoryStep HistoryStore::Ready(std::vector<LeftOpen>& left, std::string& error) {
    if (const HistoryStep prepared = Prepare(error); prepared != HistoryStep::Done) {
        return prepared;
    }
    return TakeLeftOpen(left, error);
}

// The database closes first, so the writer's lock is held until SQLite has been told to let go of
// the file.
HistoryStore::~HistoryStore() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    if (writerFd_ >= 0) ::close(writerFd_);
}

// Drops SQLite's message; a caller that wants it must read sqlite3_errmsg before the next call on
// the connection.
bool HistoryStore::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::vector<LeftOpen> HistoryStore::LeftOpenRows(std::string& error) {
    std::vector<LeftOpen> left;
    if (TakeLeftOpen(left, error) != HistoryStep::Done) return {};
    return left;
}

HistoryStep HistoryStore::TakeLeftOpen(std::vector<LeftOpen>& out, std::string& error) {
    // In one write transaction, so that a lock held elsewhere stops it
    // before anything is read or changed.
    if (!Exec("BEGIN IMMEDIATE")) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        return Busy(db_) ? HistoryStep::Busy : HistoryStep::Failed;
    }
    std::unordered_map<unsigned, LeftOpen> left;
    std::unordered_map<unsigned, OpenIds> ids;
    auto slot = [&](std::int64_t node) -> LeftOpen& {
        LeftOpen& item = left[static_cast<unsigned>(node)];
        item.node = static_cast<unsigned>(node);
        return item;
    };
    bool read = true;
    {
        // Newest last, so that a node with more than one open row (which
        // this writer never leaves) goes on with its newest.
        SqlStatement calls(db_,
                           "SELECT id, node, name, city, first_operation, last_operation, "
                           "started, max(last_seen, (SELECT last_pass FROM writer)) FROM calls "
                           "WHERE ended IS NULL ORDER BY id");
        int rc;
        while ((rc = calls.Step()) == SQLITE_ROW) {
            slot(calls.Int(1)).call = OpenCall{calls.Text(2), calls.Text(3), calls.Text(4),
                                               calls.Text(5), calls.Int(6),  calls.Int(7)};
            ids[static_cast<unsigned>(calls.Int(1))].call = calls.Int(0);
        }
        read = read && rc == SQLITE_DONE;
        SqlStatement pages(db_,
                           "SELECT id, node, caller, began, max(last_seen, (SELECT last_pass FROM "
                           "writer)) FROM pages WHERE ended IS NULL ORDER BY id");
        while ((rc = pages.Step()) == SQLITE_ROW) {
            slot(pages.Int(1)).page = OpenPage{pages.Text(2), pages.Int(3), pages.Int(4), true};
            ids[static_cast<unsigned>(pages.Int(1))].page = pages.Int(0);
        }
        read = read && rc == SQLITE_DONE;
        SqlStatement downs(db_,
                           "SELECT id, node, kind, began, max(last_seen, (SELECT last_pass FROM "
                           "writer)) FROM down_times WHERE ended IS NULL ORDER BY id");
        while ((rc = downs.Step()) == SQLITE_ROW) {
            slot(downs.Int(1)).down =
                OpenDown{DownKindFromName(downs.Text(2)).value_or(DownKind::Offline), downs.Int(3),
                         downs.Int(4)};
            ids[static_cast<unsigned>(downs.Int(1))].down = downs.Int(0);
        }
        read = read && rc == SQLITE_DONE;
    }
    // Older open rows of a node end when they were last seen.
    const bool done =
        read &&
        Exec(
            "UPDATE calls SET ended = last_seen, duration = last_seen - started WHERE ended IS "
            "NULL AND id NOT IN (SELECT max(id) FROM calls WHERE ended IS NULL GROUP BY node)") &&
        Exec(
            "UPDATE pages SET ended = last_seen, outcome = 'given_up' WHERE ended IS NULL AND id "
            "NOT IN (SELECT max(id) FROM pages WHERE ended IS NULL GROUP BY node)") &&
        Exec(
            "UPDATE down_times SET ended = last_seen WHERE ended IS NULL AND id NOT IN (SELECT "
            "max(id) FROM down_times WHERE ended IS NULL GROUP BY node)") &&
        Exec("COMMIT");
    if (!done) {
        error = path_ + ": " + sqlite3_errmsg(db_);
        const HistoryStep result = Busy(db_) ? HistoryStep::Busy : HistoryStep::Failed;
        Exec("ROLLBACK");
        return result;
    }
    open_ = std::move(ids);
    out.clear();
    out.reserve(left.size());
    for (auto& [node, item] : left) out.push_back(std::move(item));
    return HistoryStep::Done;
}

bool HistoryStore::Apply(const HistoryEvent& e) {
    auto staged = staged_.find(e.node);
    if (staged == staged_.end()) {
        const auto open = open_.find(e.node);
        staged = staged_.emplace(e.node, open != open_.end() ? open->second : OpenIds{}).first;
    }
    OpenIds& ids = staged->second;
    for (const EventStatement& row : kEventStatements) {
        if (row.kind != e.kind) continue;
        std::int64_t& id = ids.*row.id;
        if (!RunEventStatement(row, e, id)) return false;
        if (row.effect == RowEffect::Begins) id = sqlite3_last_insert_rowid(db_);
        if (row.effect == RowEffect::Ends) id = 0;
        return true;
    }
    return false;
}

// Binds the row's fields as ?1, ?2, ... in their order and runs it once.
bool HistoryStore::RunEventStatement(const EventStatement& row, const HistoryEvent& e,
                                     std::int64_t id) {
    SqlStatement s(db_, row.sql);
    int i = 0;
    for (const EventField field : row.binds) {
        ++i;
        switch (field) {
            case EventField::None:
                break;
            case EventField::Node:
                s.Bind(i, static_cast<std::int64_t>(e.node));
                break;
            case EventField::Row:
                s.Bind(i, id);
                break;
            case EventField::Name:
                s.Bind(i, e.name);
                break;
            case EventField::City:
                s.Bind(i, e.city);
                break;
            case EventField::FirstOperation:
                s.Bind(i, e.firstOperation);
                break;
            case EventField::Operation:
                s.Bind(i, e.operation);
                break;
            case EventField::At:
                s.Bind(i, e.at);
                break;
            case EventField::Outcome:
                s.Bind(i, std::string_view(PageOutcomeName(e.outcome)));
                break;
            case EventField::Down:
                s.Bind(i, std::string_view(DownKindName(e.down)));
                break;
        }
    }
    return s.Run();
}

// Age is counted from the end, so a long call is kept for the full period after it ended, and open
// rows stay however old they are. With 30 days kept, the cutoff lies 2,592,000 seconds before t.
bool HistoryStore::Trim(std::int64_t t) {
    const std::int64_t cutoff = t - static_cast<std::int64_t>(keepDays_) * kDay;
    for (const char* sql : {"DELETE FROM calls WHERE ended IS NOT NULL AND ended < ?1",
                            "DELETE FROM pages WHERE ended IS NOT NULL AND ended < ?1",
                            "DELETE FROM down_times WHERE ended IS NOT NULL AND ended < ?1"}) {
        SqlStatement s(db_, sql);
        s.Bind(1, cutoff);
        if (!s.Run()) return false;
    }
    return true;
}

// Saves one pass at time t. On false the events stay queued, so the caller must not hand them in
// again; the next call writes them ahead of its own.
bool HistoryStore::Write(std::int64_t t, std::vector<HistoryEvent> events, bool anythingOpen,
                         std::string& error) {
    for (HistoryEvent& event : events) pending_.push_back(std::move(event));
    // Open rows need a new last-seen time even when no event came, but not twice for the same t.
    const bool seen = anythingOpen && t != lastSeenWritten_;
    const bool trim = t >= nextTrim_;
    // A quiet pass with nothing open ends here without a transaction.
    if (pending_.empty() && !seen && !trim) return true;

    auto fail = [&] {
        // Taken before the rollback, which would replace the connection's message. The rollback's
        // own result is ignored, since after a failed BEGIN there is no transaction to undo.
        error = path_ + ": " + sqlite3_errmsg(db_);
        Exec("ROLLBACK");
        staged_.clear();
        return false;
    };
    // The row ids of the open rows change only when the transaction lands:
    // the events' changes to them are staged until then.
    staged_.clear();
    // Takes the write lock at the start, so a busy database is met here, before any event is
    // applied.
    if (!Exec("BEGIN IMMEDIATE")) return fail();
    // Read without moving anything out, as the same events are needed again if a later step fails.
    for (const HistoryEvent& event : pending_) {
        if (!Apply(event)) {
            return fail();
        }
    }
    if (seen) {
        // One row moves the last-seen time of the open rows together. It shares the events'
        // transaction, so this time cannot run ahead of what was recorded.
        SqlStatement s(db_, "UPDATE writer SET last_pass = ?1");
        s.Bind(1, t);
        if (!s.Run()) {
            return fail();
        }
    }
    if (trim && !Trim(t)) {
        return fail();
    }
    if (!Exec("COMMIT")) {
        return fail();
    }
    // Safe to overwrite whole entries: each staged one began as a copy of the node's open ids, so
    // a call's change keeps the ids of its page and down time.
    for (auto& [node, ids] : staged_) open_[node] = ids;
    staged_.clear();
    pending_.clear();
    // These move only after the commit, so a failed pass leaves the last-seen update and the trim
    // still due.
    if (seen) lastSeenWritten_ = t;
    if (trim) nextTrim_ = t + kDay;
    return true;
}
