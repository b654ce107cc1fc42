/*
 * Reads the call history from its SQLite database as rows of calls, pages and down times, and as
 * totals per local day. The SQL is put together from the filter; RowsSql, EdgeSql and BindFilter
 * share their parameter numbers and must change together. EachCall, EachPage and EachDown hand
 * rows to a callback, newest first, and Calls, Pages and Downs collect the same rows in a vector.
 * Daily finds the span that holds rows and walks it back day by day. Failures come back as false,
 * or as a null reader from Open, with the reason in error.
 */
#include "history/history_reader.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "history/history_schema.h"
#include "history/sqlite_statement.h"

namespace {

// One kind of row: its table, the column it began at, and what it selects.
struct RowKind {
    const char* table;
    const char* began;
    // The order matters: the Each methods read these columns by position, so a column added in the
    // middle shifts the indexes there.
    const char* columns;
};

constexpr RowKind kCalls{"calls", "started",
                         "id, node, name, city, first_operation, last_operation, started, ended, "
                         "last_seen"};
constexpr RowKind kPages{"pages", "began", "id, node, caller, began, ended, outcome"};
constexpr RowKind kDowns{"down_times", "began", "id, node, kind, began, ended"};

// Every term a bound range of the index, (node, began) or (began), so SQLite
// searches the index instead of scanning the table: no "?1 IS NULL OR" form,
// which no index can serve. ?1 since (the least time when none), ?2 node, ?3
// limit, ?4 and ?5 the position to continue after.
std::string RowsSql(const RowKind& kind, const HistoryFilter& filter) {
    const std::string began = kind.began;
    std::string sql = std::string("SELECT ") + kind.columns + " FROM " + kind.table + " WHERE ";
    if (filter.node) sql += "node = ?2 AND ";
    sql += began + " >= ?1";
    // Continuing after began 500 and id 7 gives the rows at 500 with an id of 6 or less, then
    // those before 500. The <= term adds nothing to the result but gives the index an upper bound,
    // which the OR alone would not.
    if (filter.before) sql += " AND " + began + " <= ?4 AND (" + began + " < ?4 OR id < ?5)";
    // The id breaks ties between rows that began in the same second, so the position to continue
    // after is exact.
    sql += " ORDER BY " + began + " DESC, id DESC LIMIT ?3";
    return sql;
}

// A day's calls and pages: the day is a span of time, found through the index.
// ?1 and ?2 the span, ?3 the writer's last pass, ?4 node.
std::string DayCallsSql(const HistoryFilter& filter) {
    // A call still going counts its time up to its last sight.
    return std::string(
               "SELECT count(*), count(DISTINCT nullif(name, '')), "
               "coalesce(sum(coalesce(ended, max(last_seen, ?3)) - started), 0) FROM calls "
               "WHERE ") +
           (filter.node ? "node = ?4 AND " : "") + "started >= ?1 AND started < ?2";
}

// The numbering follows DayCallsSql, so Daily can bind both in one loop. A page without an outcome
// compares as NULL, which sum skips, and coalesce turns the NULL sum of a day without pages into
// 0.
std::string DayPagesSql(const HistoryFilter& filter) {
    return std::string(
               "SELECT count(*), coalesce(sum(outcome = 'answered'), 0) FROM pages WHERE ") +
           (filter.node ? "node = ?4 AND " : "") + "began >= ?1 AND began < ?2";
}

// The first or last time a row of the kind began, from since on.
std::string EdgeSql(const RowKind& kind, const HistoryFilter& filter, const char* which) {
    // An aggregate without rows still gives one row, holding NULL.
    return std::string("SELECT ") + which + "(" + kind.began + ") FROM " + kind.table + " WHERE " +
           (filter.node ? "node = ?2 AND " : "") + kind.began + " >= ?1";
}

void BindFilter(SqlStatement& s, const HistoryFilter& filter) {
    // With no since, the least value makes the comparison true for any time, so the SQL needs no
    // second form.
    s.Bind(1, filter.since.value_or(std::numeric_limits<std::int64_t>::min()));
    if (filter.node) s.Bind(2, static_cast<std::int64_t>(*filter.node));
    // A limit of 0 means no limit to the filter, while SQLite takes 0 as no rows and a negative
    // number as unlimited.
    s.Bind(3, filter.limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(filter.limit));
    if (filter.before) {
        s.Bind(4, filter.before->began);
        s.Bind(5, filter.before->id);
    }
}

// Judges the step that ended a loop: running out of rows is success, and any other code is a
// failure reported with the path.
bool Finish(SqlStatement& s, int rc, const std::string& path, std::string& error) {
    if (rc == SQLITE_DONE) return true;
    error = path + ": " + s.Error();
    return false;
}

// Steps through the rows, handing each to take; take returns false to stop.
template <typename Take>
bool EachRow(sqlite3* db, const RowKind& kind, const HistoryFilter& filter, const std::string& path,
             std::string& error, Take take) {
    const std::string sql = RowsSql(kind, filter);
    SqlStatement s(db, sql.c_str());
    BindFilter(s, filter);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        // Stopping early at the callback's wish is success, not an error.
        if (!take(s)) return true;
    }
    return Finish(s, rc, path, error);
}

// Local midnight at the start of the day holding t.
std::int64_t DayStart(std::int64_t t) {
    const auto seconds = static_cast<std::time_t>(t);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return t;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out whether summer time held at midnight, which can differ from t on the
    // day the clocks change.
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    // When no midnight can be found, t itself is returned; Daily relies on getting a usable
    // number.
    return midnight == static_cast<std::time_t>(-1) ? t : static_cast<std::int64_t>(midnight);
}

std::string DateOf(std::int64_t t) {
    const auto seconds = static_cast<std::time_t>(t);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace

// Built by the same functions the reads use, so these are the texts that run. The min form of
// EdgeSql is left out; it differs only in that word.
std::vector<std::string> HistoryQueriesFor(const HistoryFilter& filter) {
    return {RowsSql(kCalls, filter),        RowsSql(kPages, filter), RowsSql(kDowns, filter),
            EdgeSql(kCalls, filter, "max"), DayCallsSql(filter),     DayPagesSql(filter)};
}

std::unique_ptr<HistoryReader> HistoryReader::Open(const std::string& path, std::string& error) {
    // SQLite would report a missing file as one it cannot open; say which.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // The reader owns the handle from the start, so each early return below closes it through the
    // destructor, even after a failed open.
    std::unique_ptr<HistoryReader> reader(new HistoryReader);
    reader->path_ = path;
    if (sqlite3_open_v2(path.c_str(), &reader->db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite leaves the handle null when it can't allocate one, and then there is no message
        // to ask for.
        error =
            path + ": " + (reader->db_ != nullptr ? sqlite3_errmsg(reader->db_) : "cannot open it");
        return nullptr;
    }
    // Waits up to 5 seconds for a lock held by another connection before a read fails as busy.
    sqlite3_busy_timeout(reader->db_, 5000);
    std::string why;
    const int version = HistorySchemaVersionOf(reader->db_, why);
    if (version < 0) {
        error = path + ": " + why;
        return nullptr;
    }
    // Only the exact version is read; older and newer ones are both refused. Version 0 gets its
    // own message, as a database that holds no call history.
    if (version != kHistorySchemaVersion) {
        error = version == 0
                    ? path + ": not a korvane2 call history"
                    : path + ": history version " + std::to_string(version) +
                          ", this program reads version " + std::to_string(kHistorySchemaVersion);
        return nullptr;
    }
    return reader;
}

HistoryReader::~HistoryReader() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

bool HistoryReader::LastPass(std::int64_t& lastPass, std::string& error) {
    // The one row the writer keeps, by its row id.
    SqlStatement s(db_, "SELECT last_pass FROM writer WHERE rowid = 1");
    const int rc = s.Step();
    // No row yet counts as a last pass of 0, which changes nothing where it is combined by max
    // with a row's own time.
    lastPass = rc == SQLITE_ROW ? s.Int(0) : 0;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
    error = path_ + ": " + s.Error();
    return false;
}

bool HistoryReader::EachCall(const HistoryFilter& filter,
                             const std::function<bool(const CallEntry&)>& each,
                             std::string& error) {
    std::int64_t lastPass = 0;
    if (!LastPass(lastPass, error)) return false;
    // One entry is refilled for each row, so a callback that keeps it must copy it.
    CallEntry c;
    return EachRow(db_, kCalls, filter, path_, error, [&](SqlStatement& s) {
        c.id = s.Int(0);
        c.node = static_cast<unsigned>(s.Int(1));
        c.name = s.Text(2);
        c.city = s.Text(3);
        c.firstOperation = s.Text(4);
        c.lastOperation = s.Text(5);
        c.started = s.Int(6);
        c.ended = s.MaybeInt(7);
        // Takes the writer's last pass when that is later: last seen 900 with a last pass of 960
        // gives 960. It is done for ended calls too, whose length comes from their end.
        c.lastSeen = std::max(s.Int(8), lastPass);
        return each(c);
    });
}

bool HistoryReader::EachPage(const HistoryFilter& filter,
                             const std::function<bool(const PageEntry&)>& each,
                             std::string& error) {
    PageEntry p;
    return EachRow(db_, kPages, filter, path_, error, [&](SqlStatement& s) {
        p.id = s.Int(0);
        p.node = static_cast<unsigned>(s.Int(1));
        p.caller = s.Text(2);
        p.began = s.Int(3);
        p.ended = s.MaybeInt(4);
        // A word that is neither of the two outcomes leaves this empty.
        p.outcome = PageOutcomeFromName(s.Text(5));
        return each(p);
    });
}

bool HistoryReader::EachDown(const HistoryFilter& filter,
                             const std::function<bool(const DownEntry&)>& each,
                             std::string& error) {
    DownEntry d;
    return EachRow(db_, kDowns, filter, path_, error, [&](SqlStatement& s) {
        d.id = s.Int(0);
        d.node = static_cast<unsigned>(s.Int(1));
        // An unknown kind is read as Offline, since the entry has no empty state for it.
        d.kind = DownKindFromName(s.Text(2)).value_or(DownKind::Offline);
        d.began = s.Int(3);
        d.ended = s.MaybeInt(4);
        return each(d);
    });
}

bool HistoryReader::Calls(const HistoryFilter& filter, std::vector<CallEntry>& out,
                          std::string& error) {
    // Adds to what out already holds. The comma expression returns true so that the reading goes
    // on, and rows taken before an error stay in out.
    return EachCall(
        filter, [&out](const CallEntry& c) { return out.push_back(c), true; }, error);
}

bool HistoryReader::Pages(const HistoryFilter& filter, std::vector<PageEntry>& out,
                          std::string& error) {
    return EachPage(
        filter, [&out](const PageEntry& p) { return out.push_back(p), true; }, error);
}

bool HistoryReader::Downs(const HistoryFilter& filter, std::vector<DownEntry>& out,
                          std::string& error) {
    return EachDown(
        filter, [&out](const DownEntry& d) { return out.push_back(d), true; }, error);
}

// A call belongs wholly to the day it started: one from 23:50 to 00:20 puts its 30 minutes on the
// first day. A limit keeps the newest days, and the result is still oldest first.
bool HistoryReader::Daily(const HistoryFilter& filter, std::vector<DayEntry>& out,
                          std::string& error) {
    std::int64_t lastPass = 0;
    if (!LastPass(lastPass, error)) return false;
    // The span that holds rows: from the first that began since, to the last.
    std::optional<std::int64_t> first, last;
    for (const RowKind* kind : {&kCalls, &kPages}) {
        for (const char* which : {"min", "max"}) {
            const std::string sql = EdgeSql(*kind, filter, which);
            SqlStatement s(db_, sql.c_str());
            BindFilter(s, filter);
            const int rc = s.Step();
            if (rc != SQLITE_ROW) return Finish(s, rc, path_, error);
            const auto t = s.MaybeInt(0);
            // This table has no matching rows, but the other may.
            if (!t) continue;
            auto& edge = which[1] == 'i' ? first : last;
            // The second letter tells min from max. The edges cover calls and pages together, so a
            // day with only pages is found too.
            if (!edge || (which[1] == 'i' ? *t < *edge : *t > *edge)) edge = t;
        }
    }
    if (!first || !last) return true;
    const std::string callsSql = DayCallsSql(filter), pagesSql = DayPagesSql(filter);
    SqlStatement calls(db_, callsSql.c_str());
    SqlStatement pages(db_, pagesSql.c_str());
    // out may already hold days; the limit and the reversal apply only to those added from here
    // on.
    const std::size_t from = out.size();
    // Newest day first, so that a limit of days stops early.
    std::int64_t dayEnd = *last + 1;
    // dayEnd is exclusive, which is why it starts one second after the last row. Only days that
    // were added count towards the limit, so empty days don't use it up.
    while (dayEnd > *first && (filter.limit == 0 || out.size() - from < filter.limit)) {
        // One second before the end lies in the day wanted: from midnight on the 2nd, this gives
        // the start of the 1st. The min makes each span at least a second long, so the loop moves
        // on even if DayStart finds no midnight.
        const std::int64_t dayStart = std::min(DayStart(dayEnd - 1), dayEnd - 1);
        DayEntry day;
        for (SqlStatement* s : {&calls, &pages}) {
            // The statements are prepared once and run per day; SQLite takes new values only after
            // a reset.
            s->Reset();
            // The oldest day may start before since, so its span is cut: with since at 15:00, that
            // day counts rows from 15:00 on.
            s->Bind(1, std::max(dayStart, filter.since.value_or(dayStart)));
            s->Bind(2, dayEnd);
            s->Bind(3, lastPass);
            if (filter.node) s->Bind(4, static_cast<std::int64_t>(*filter.node));
            const int rc = s->Step();
            if (rc != SQLITE_ROW) return Finish(*s, rc, path_, error);
            if (s == &calls) {
                day.calls = s->Int(0);
                // Counts different names within this day; calls with a blank name are in calls but
                // not here.
                day.callers = s->Int(1);
                day.secondsOn = s->Int(2);
            } else {
                day.pages = s->Int(0);
                day.answered = s->Int(1);
            }
        }
        // Days without calls or pages are left out, so the dates can have gaps.
        if (day.calls > 0 || day.pages > 0) {
            day.date = DateOf(dayStart);
            out.push_back(std::move(day));
        }
        dayEnd = dayStart;
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
    return true;
}

std::optional<std::int64_t> LocalDateStart(const std::string& date) {
    // Exactly four digits, a dash, two digits, a dash, two digits: no sign,
    // space or anything after them (sscanf's %d would take " 1" and "+1").
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
    // Must come before the digits are turned into numbers, which subtracts '0' without looking.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (date[i] < '0' || date[i] > '9') return std::nullopt;
    }
    const auto number = [&date](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (date[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    // mktime carries an impossible date over into a real one, and comparing with this copy finds
    // that out: 2026-02-30 comes back as 2 March, so day and month differ and the date is refused.
    std::tm check = tm;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != check.tm_mday ||
        tm.tm_mon != check.tm_mon) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}
