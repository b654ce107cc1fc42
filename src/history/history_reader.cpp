#include "history/history_reader.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "history/history_schema.h"
#include "history/sqlite_statement.h"

namespace {

// The filter's three parameters, ?1 since, ?2 node and ?3 limit, as each
// query below names them.
void BindFilter(SqlStatement& s, const HistoryFilter& filter) {
    s.Bind(1, filter.since);
    s.Bind(2, filter.node ? std::optional<std::int64_t>(*filter.node) : std::nullopt);
    s.Bind(3, filter.limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(filter.limit));
}

bool Finish(SqlStatement& s, int rc, const std::string& path, std::string& error) {
    if (rc == SQLITE_DONE) return true;
    error = path + ": " + s.Error();
    return false;
}

}  // namespace

std::unique_ptr<HistoryReader> HistoryReader::Open(const std::string& path, std::string& error) {
    // SQLite would report a missing file as one it cannot open; say which.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<HistoryReader> reader(new HistoryReader);
    reader->path_ = path;
    if (sqlite3_open_v2(path.c_str(), &reader->db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error =
            path + ": " + (reader->db_ != nullptr ? sqlite3_errmsg(reader->db_) : "cannot open it");
        return nullptr;
    }
    sqlite3_busy_timeout(reader->db_, 5000);
    std::string why;
    const int version = HistorySchemaVersionOf(reader->db_, why);
    if (version < 0) {
        error = path + ": " + why;
        return nullptr;
    }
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

bool HistoryReader::Calls(const HistoryFilter& filter, std::vector<CallEntry>& out,
                          std::string& error) {
    SqlStatement s(db_,
                   "SELECT node, name, city, first_operation, last_operation, started, ended, "
                   "max(last_seen, (SELECT last_pass FROM writer)) FROM calls WHERE (?1 IS NULL OR "
                   "started >= ?1) AND (?2 IS NULL OR "
                   "node = ?2) ORDER BY started DESC, id DESC LIMIT ?3");
    BindFilter(s, filter);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        out.push_back({static_cast<unsigned>(s.Int(0)), s.Text(1), s.Text(2), s.Text(3), s.Text(4),
                       s.Int(5), s.MaybeInt(6), s.Int(7)});
    }
    return Finish(s, rc, path_, error);
}

bool HistoryReader::Pages(const HistoryFilter& filter, std::vector<PageEntry>& out,
                          std::string& error) {
    SqlStatement s(db_,
                   "SELECT node, caller, began, ended, outcome FROM pages WHERE (?1 IS NULL OR "
                   "began >= ?1) AND (?2 IS NULL OR node = ?2) ORDER BY began DESC, id DESC "
                   "LIMIT ?3");
    BindFilter(s, filter);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        out.push_back({static_cast<unsigned>(s.Int(0)), s.Text(1), s.Int(2), s.MaybeInt(3),
                       PageOutcomeFromName(s.Text(4))});
    }
    return Finish(s, rc, path_, error);
}

bool HistoryReader::Downs(const HistoryFilter& filter, std::vector<DownEntry>& out,
                          std::string& error) {
    SqlStatement s(db_,
                   "SELECT node, kind, began, ended FROM down_times WHERE (?1 IS NULL OR began >= "
                   "?1) AND (?2 IS NULL OR node = ?2) ORDER BY began DESC, id DESC LIMIT ?3");
    BindFilter(s, filter);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        out.push_back({static_cast<unsigned>(s.Int(0)),
                       DownKindFromName(s.Text(1)).value_or(DownKind::Offline), s.Int(2),
                       s.MaybeInt(3)});
    }
    return Finish(s, rc, path_, error);
}

bool HistoryReader::Daily(const HistoryFilter& filter, std::vector<DayEntry>& out,
                          std::string& error) {
    // A call still going counts its time up to its last sight.
    SqlStatement s(db_, R"sql(
WITH c AS (SELECT date(started, 'unixepoch', 'localtime') AS day, name,
                  coalesce(ended, max(last_seen, (SELECT last_pass FROM writer))) - started
                    AS seconds
           FROM calls WHERE (?1 IS NULL OR started >= ?1) AND (?2 IS NULL OR node = ?2)),
     p AS (SELECT date(began, 'unixepoch', 'localtime') AS day, outcome
           FROM pages WHERE (?1 IS NULL OR began >= ?1) AND (?2 IS NULL OR node = ?2)),
     days AS (SELECT day FROM c UNION SELECT day FROM p)
SELECT days.day,
       (SELECT count(*) FROM c WHERE c.day = days.day),
       (SELECT count(DISTINCT name) FROM c WHERE c.day = days.day AND name <> ''),
       (SELECT coalesce(sum(seconds), 0) FROM c WHERE c.day = days.day),
       (SELECT count(*) FROM p WHERE p.day = days.day),
       (SELECT count(*) FROM p WHERE p.day = days.day AND outcome = 'answered')
FROM days ORDER BY days.day DESC LIMIT ?3)sql");
    BindFilter(s, filter);
    int rc;
    const std::size_t first = out.size();
    while ((rc = s.Step()) == SQLITE_ROW) {
        out.push_back({s.Text(0), s.Int(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5)});
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    return Finish(s, rc, path_, error);
}

std::optional<std::int64_t> LocalDateStart(const std::string& date) {
    // Exactly four digits, a dash, two digits, a dash, two digits: no sign,
    // space or anything after them (sscanf's %d would take " 1" and "+1").
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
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
    std::tm check = tm;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != check.tm_mday ||
        tm.tm_mon != check.tm_mon) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}
