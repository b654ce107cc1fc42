// A large call history for bench/history, made as the exporter makes its
// database (HistoryStore: its tables and indexes), and the plans SQLite makes
// for the reader's queries on it.
//
//   history_rows fill DB CALLS DAYS   CALLS calls on 250 nodes over the last
//                                     DAYS days, a page for every 20th and a
//                                     down time for every 50th
//   history_rows plan DB [SINCE] [NODE]   EXPLAIN QUERY PLAN of each query
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "history/history_reader.h"
#include "history/history_store.h"

namespace {

bool Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // SQLite may leave message null, for instance when memory runs out, so the connection's own
    // text stands in. sqlite3_free takes null as well.
    std::fprintf(stderr, "history_rows: %s\n", message != nullptr ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

// Lets HistoryStore create the schema, then inserts the rows over a plain connection with three
// prepared statements, reused for every row, in one transaction.
int Fill(const char* path, long calls, long days) {
    std::string error;
    // The returned store is a temporary, gone by the end of this condition, so it is closed before
    // the connection below opens the same file.
    if (!HistoryStore::Open(path, kDefaultKeepDays, error)) {
        std::fprintf(stderr, "history_rows: %s\n", error.c_str());
        return 1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK) return 1;
    const std::int64_t now = std::time(nullptr);
    const std::int64_t first = now - days * 86'400;
    // Seconds between two starts, kept as a fraction: 100000 calls over 1 day are 0.864 s apart,
    // which whole seconds would turn into 0.
    const double step = static_cast<double>(days * 86'400) / static_cast<double>(calls);
    sqlite3_stmt* call = nullptr;
    sqlite3_stmt* page = nullptr;
    sqlite3_stmt* down = nullptr;
    // Numbered parameters are used more than once: ?4 fills both ended and last_seen, and the
    // duration is worked out from ?3 and ?4, so the columns cannot disagree.
    sqlite3_prepare_v2(db,
                       "INSERT INTO calls (node, name, city, first_operation, last_operation, "
                       "started, ended, duration, last_seen) VALUES (?1, ?2, 'SOMEWHERE FAR', "
                       "'Logging on', 'Reading mail', ?3, ?4, ?4 - ?3, ?4)",
                       -1, &call, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO pages (node, caller, began, ended, outcome, last_seen) VALUES "
                       "(?1, ?2, ?3, ?3 + 40, ?4, ?3 + 40)",
                       -1, &page, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO down_times (node, kind, began, ended, last_seen) VALUES (?1, "
                       "'offline', ?2, ?2 + 120, ?2 + 120)",
                       -1, &down, nullptr);
    // Without this, each insert would be a transaction of its own, with a commit to pay for every
    // row.
    if (!Exec(db, "BEGIN")) return 1;
    char name[32];
    for (long i = 0; i < calls; ++i) {
        const auto started = first + static_cast<std::int64_t>(static_cast<double>(i) * step);
        // 7919 and 250 share no factor, so 250 calls in a row reach every node once, in scattered
        // order: 1, 170, 89 and so on. The names likewise run through 5000 callers, and as 250
        // divides 5000, a caller comes back on the same node.
        const int node = static_cast<int>(1 + (i * 7919) % 250);
        std::snprintf(name, sizeof name, "CALLER %ld", (i * 31) % 5000);
        sqlite3_bind_int(call, 1, node);
        // The buffer is overwritten on the next turn, so SQLite must take a copy. The outcome
        // literals below outlive the statement and need none.
        sqlite3_bind_text(call, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(call, 3, started);
        // Calls last from 300 to 1499 seconds; call 1250 lasts 350.
        sqlite3_bind_int64(call, 4, started + 300 + (i % 1200));
        sqlite3_step(call);
        sqlite3_reset(call);
        // Calls 0, 40, 80 have an answered page, 20, 60, 100 one given up. It runs from second 60
        // to 100, inside even the shortest call.
        if (i % 20 == 0) {
            sqlite3_bind_int(page, 1, node);
            sqlite3_bind_text(page, 2, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(page, 3, started + 60);
            sqlite3_bind_text(page, 4, i % 40 == 0 ? "answered" : "given_up", -1, SQLITE_STATIC);
            sqlite3_step(page);
            sqlite3_reset(page);
        }
        if (i % 50 == 0) {
            sqlite3_bind_int(down, 1, node);
            sqlite3_bind_int64(down, 2, started + 5);
            sqlite3_step(down);
            sqlite3_reset(down);
        }
    }
    // sqlite3_close refuses a connection that still has statements, so they go first.
    sqlite3_finalize(call);
    sqlite3_finalize(page);
    sqlite3_finalize(down);
    // The checkpoint has to follow the commit, and is skipped if that fails. In WAL mode it moves
    // the rows into the database file and empties the log.
    const bool done = Exec(db, "COMMIT") && Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    return done ? 0 : 1;
}

int Plan(const char* path, const char* since, const char* node) {
    HistoryFilter filter;
    // An empty argument counts as not given, so a node can be chosen without a start time: plan DB
    // "" 7.
    if (since != nullptr && *since != '\0') filter.since = std::atoll(since);
    if (node != nullptr && *node != '\0') filter.node = static_cast<unsigned>(std::atoi(node));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    for (const std::string& sql : HistoryQueriesFor(filter)) {
        std::printf("%s\n", sql.c_str());
        sqlite3_stmt* s = nullptr;
        const std::string explain = "EXPLAIN QUERY PLAN " + sql;
        if (sqlite3_prepare_v2(db, explain.c_str(), -1, &s, nullptr) != SQLITE_OK) return 1;
        // Column 3 of a plan row is its readable detail. The parent ids are not printed, so nested
        // steps come out at one indent.
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::printf("    %s\n", reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "fill" && argc == 5) return Fill(argv[2], std::atol(argv[3]), std::atol(argv[4]));
    if (verb == "plan" && argc >= 3 && argc <= 5) {
        return Plan(argv[2], argc > 3 ? argv[3] : nullptr, argc > 4 ? argv[4] : nullptr);
    }
    std::fprintf(stderr, "usage: history_rows fill DB CALLS DAYS | plan DB [SINCE] [NODE]\n");
    return 2;
}
