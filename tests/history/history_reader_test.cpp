// The reader on a real database the store made: every query a search of an
// index, the indexes added to a database made before them, the day counts
// read a day at a time agreeing with SQLite's own grouping by local date, and
// a list continued after its last row giving every row once.
#include "history/history_reader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "support/temp_dir.h"

namespace {

constexpr std::int64_t kDay = 86'400;
// The start of all the made-up data; the rows below are placed at offsets from it.
constexpr std::int64_t kFirst = 1'798'000'000;

// A plain handle on the database, for what the test writes or asks itself.
class Db {
  public:
    // The destructor closes the handle, which SQLite refuses while a statement is still open, so
    // Rows finalizes its statement before it returns.
    explicit Db(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Takes several statements in one text, divided by semicolons. A failed ASSERT leaves only
    // this method, and the test that called it goes on.
    void Run(const std::string& sql) {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message != nullptr ? message : "") << "\n"
            << sql;
    }
    // Every row's columns joined by '|'.
    std::vector<std::string> Rows(const std::string& sql) {
        // EXPECT and not ASSERT, since a method with a return value cannot use the latter. When
        // the SQL does not compile, the statement stays null, the loop is skipped and the caller
        // gets no rows.
        std::vector<std::string> rows;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_) << "\n"
            << sql;
        while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* text = sqlite3_column_text(s, i);
                // The text belongs to SQLite and lasts only until the next step, so it is copied
                // here. NULL and an empty text look the same in the result: a row of 4, NULL and
                // 'a' becomes "4||a".
                row += (i > 0 ? "|" : "") +
                       std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(s);
        return rows;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Members are made in the order they are declared and destroyed in reverse: the path needs the
// folder first, and the reader lets go of the file before the folder object goes.
class HistoryReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // Opened only to have the store make its tables. The returned store is destroyed at the
        // end of this statement, so it no longer holds the file when the test writes its rows.
        ASSERT_NE(HistoryStore::Open(path_, kDefaultKeepDays, error), nullptr) << error;
        Db db(path_);
        // Five days of calls on three nodes, several in a second, one still
        // going, callers coming back, nameless ones; and pages.
        db.Run("UPDATE writer SET last_pass = " + std::to_string(kFirst + 4 * kDay + 7200));
        std::string calls =
            "INSERT INTO calls (node, name, city, first_operation, "
            "last_operation, started, ended, duration, last_seen) VALUES ";
        for (int i = 0; i < 300; ++i) {
            // The whole-number division puts three calls in each second, one on each node: calls
            // 0, 1 and 2 start at kFirst, calls 3, 4 and 5 are 4321 seconds later. The last three
            // start 99 * 4321 = 427779 seconds in, late in the fifth stretch of 24 hours.
            const std::int64_t started = kFirst + (i / 3) * 4321;
            // The open call was last seen 427839 seconds after kFirst, later than the writer's
            // last pass at 352800. The later of the two stands in for its missing end, so it
            // counts for 60 seconds.
            const bool open = i == 299;
            // Every seventh call has no name, and the others share eleven names, so a day's
            // distinct callers differ from its calls.
            const std::string name = i % 7 == 0 ? "" : "CALLER " + std::to_string(i % 11);
            // The duration column says 300 for every ended call, while the end lies 300 + i
            // seconds after the start: call 10 lasted 310 seconds. Time on line summed from that
            // column would not agree with the reference query, which takes the end minus the
            // start.
            calls += std::string(i > 0 ? "," : "") + "(" + std::to_string(1 + i % 3) + ", '" +
                     name + "', 'CITY', 'on', 'off', " + std::to_string(started) + ", " +
                     (open ? "NULL, NULL" : std::to_string(started + 300 + i) + ", 300") + ", " +
                     std::to_string(started + 60) + ")";
        }
        db.Run(calls);
        std::string pages =
            "INSERT INTO pages (node, caller, began, ended, outcome, last_seen) VALUES ";
        for (int i = 0; i < 40; ++i) {
            // Forty pages over about four and a half days. The answered ones are those with i % 3
            // == 0, which are also the ones on node 1, so a filter for node 2 must count pages but
            // no answers.
            const std::int64_t began = kFirst + i * 9876;
            pages += std::string(i > 0 ? "," : "") + "(" + std::to_string(1 + i % 3) + ", 'X', " +
                     std::to_string(began) + ", " + std::to_string(began + 30) + ", " +
                     (i % 3 == 0 ? "'answered'" : "'given_up'") + ", " +
                     std::to_string(began + 30) + ")";
        }
        db.Run(pages);
        reader_ = HistoryReader::Open(path_, error);
        ASSERT_NE(reader_, nullptr) << error;
    }

    TempDir dir_;
    std::string path_ = dir_.File("history.db");
    std::unique_ptr<HistoryReader> reader_;
};

// An option left empty puts no condition on the query. The limit keeps its default and is set by
// the tests that need one.
HistoryFilter Filter(std::optional<std::int64_t> since, std::optional<unsigned> node,
                     std::optional<HistoryPosition> before = std::nullopt) {
    HistoryFilter f;
    f.since = since;
    f.node = node;
    f.before = before;
    return f;
}

TEST_F(HistoryReaderTest, EveryQuerySearchesAnIndexAndSortsNothing) {
    Db db(path_);
    // A position is a start time and a row id, the same pair that a continued list takes from its
    // last row.
    const HistoryPosition at{kFirst + kDay, 5};
    // No condition, each condition alone, both together, and the continued forms: the choice of
    // index may differ between them, so each has its plan checked.
    const HistoryFilter filters[] = {
        Filter(std::nullopt, std::nullopt),
        Filter(kFirst + kDay, std::nullopt),
        Filter(std::nullopt, 2u),
        Filter(kFirst + kDay, 2u),
        Filter(std::nullopt, std::nullopt, at),
        Filter(kFirst, 3u, at),
    };
    for (const HistoryFilter& filter : filters) {
        for (const std::string& sql : HistoryQueriesFor(filter)) {
            // SQLite only plans the statement here and does not run it, so parameters may stay
            // unbound. The planner sees the tables and indexes the store made, not a copy of the
            // schema kept by the test.
            const std::vector<std::string> plan = db.Rows("EXPLAIN QUERY PLAN " + sql);
            ASSERT_FALSE(plan.empty()) << sql;
            for (const std::string& step : plan) {
                // A plan row has four columns, the detail last: from "3|0|0|SEARCH calls ..." this
                // takes the part from "SEARCH" on.
                const std::string detail = step.substr(step.rfind('|') + 1);
                // A search of an index, or the set of a day's distinct
                // callers; never a scan, and no sort of what was read.
                const bool search = detail.rfind("SEARCH ", 0) == 0;
                const bool distinct = detail == "USE TEMP B-TREE FOR count(DISTINCT)";
                EXPECT_TRUE(search || distinct) << sql << "\n  " << detail;
            }
        }
    }
}

TEST_F(HistoryReaderTest, DaysReadThroughTheIndexAgreeWithAGroupByLocalDate) {
    Db db(path_);
    // The slow but plain way to the same numbers. Days come from calls and pages together, so a
    // day with only one kind still has a row, and nameless calls count as calls but not as
    // callers. The two marks are filled in for each case.
    const char* reference = R"sql(
WITH c AS (SELECT date(started, 'unixepoch', 'localtime') AS day, name,
                  coalesce(ended, max(last_seen, (SELECT last_pass FROM writer))) - started
                    AS seconds FROM calls WHERE started >= %SINCE% %NODE%),
     p AS (SELECT date(began, 'unixepoch', 'localtime') AS day, outcome FROM pages
           WHERE began >= %SINCE% %NODE%),
     days AS (SELECT day FROM c UNION SELECT day FROM p)
SELECT days.day, (SELECT count(*) FROM c WHERE c.day = days.day),
       (SELECT count(DISTINCT name) FROM c WHERE c.day = days.day AND name <> ''),
       (SELECT coalesce(sum(seconds), 0) FROM c WHERE c.day = days.day),
       (SELECT count(*) FROM p WHERE p.day = days.day),
       (SELECT count(*) FROM p WHERE p.day = days.day AND outcome = 'answered')
FROM days ORDER BY days.day)sql";
    // The second case starts in the middle of a day, so its first day counts only what began from
    // that second on.
    const struct {
        std::optional<std::int64_t> since;
        std::optional<unsigned> node;
        std::size_t limit;
    } cases[] = {{std::nullopt, std::nullopt, 0},
                 {kFirst + 2 * kDay + 5000, std::nullopt, 0},
                 {std::nullopt, 2u, 0},
                 {std::nullopt, std::nullopt, 2}};
    for (const auto& c : cases) {
        std::string sql = reference;
        // Without a start the smallest 64-bit number is used, which no time lies below, so the
        // condition can stay in the text.
        const std::string since = c.since ? std::to_string(*c.since) : "-9223372036854775808";
        const std::string node = c.node ? "AND node = " + std::to_string(*c.node) : "";
        // Each mark stands in the text twice. The search begins anew after each replacement and
        // ends because what is put in does not contain the mark.
        for (std::size_t at; (at = sql.find("%SINCE%")) != std::string::npos;)
            sql.replace(at, 7, since);
        for (std::size_t at; (at = sql.find("%NODE%")) != std::string::npos;)
            sql.replace(at, 6, node);
        std::vector<std::string> want = db.Rows(sql);
        // Guards against two empty lists agreeing, and leaves enough rows for the limit of 2 to
        // cut something off.
        ASSERT_GE(want.size(), 3u);
        // The rows run from the oldest day to the newest, so dropping from the front keeps the
        // latest days: a limit must leave out old days, not new ones.
        if (c.limit > 0) want.erase(want.begin(), want.end() - static_cast<long>(c.limit));
        HistoryFilter filter = Filter(c.since, c.node);
        filter.limit = c.limit;
        std::vector<DayEntry> days;
        std::string error;
        ASSERT_TRUE(reader_->Daily(filter, days, error)) << error;
        std::vector<std::string> got;
        for (const DayEntry& d : days) {
            // Has the columns in the order of the reference query. The lists are compared whole,
            // so the order of the days counts too.
            got.push_back(d.date + "|" + std::to_string(d.calls) + "|" + std::to_string(d.callers) +
                          "|" + std::to_string(d.secondsOn) + "|" + std::to_string(d.pages) + "|" +
                          std::to_string(d.answered));
        }
        EXPECT_EQ(got, want) << since << " " << node << " limit " << c.limit;
    }
}

TEST_F(HistoryReaderTest, AListContinuedAfterItsLastRowGivesEveryRowOnce) {
    // Once over all nodes, where three calls share a second, and once over node 2, where each
    // start time occurs once.
    for (const std::optional<unsigned> node : {std::optional<unsigned>{}, std::optional{2u}}) {
        HistoryFilter all = Filter(std::nullopt, node);
        std::vector<CallEntry> whole;
        std::string error;
        ASSERT_TRUE(reader_->Calls(all, whole, error)) << error;
        std::vector<std::int64_t> want, got;
        for (const CallEntry& c : whole) want.push_back(c.id);
        HistoryFilter page = all;
        // Seven is two full seconds and one call of the third. A position of time alone would then
        // lose the other two or give the first again; the id beside it tells them apart.
        page.limit = 7;  // cuts inside the seconds that hold three calls
        // 300 calls take 43 turns and the 100 calls of node 2 take 15. The bound keeps a position
        // that does not move on from looping forever.
        for (int turns = 0; turns < 100; ++turns) {
            std::vector<CallEntry> part;
            ASSERT_TRUE(reader_->Calls(page, part, error)) << error;
            for (const CallEntry& c : part) got.push_back(c.id);
            // Must come before the position is taken: when the rows divide evenly the last part is
            // empty, and there is no last row to ask.
            if (part.size() < page.limit) break;
            page.before = HistoryPosition{part.back().started, part.back().id};
        }
        EXPECT_EQ(got, want);
    }
}

TEST(HistoryIndexTest, ADatabaseMadeBeforeTheNodeIndexesGetsThemOnOpen) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    std::string error;
    ASSERT_NE(HistoryStore::Open(path, kDefaultKeepDays, error), nullptr) << error;
    const char* byNode = "SELECT name FROM sqlite_schema WHERE name LIKE '%_by_node' ORDER BY name";
    {
        // The inner block closes this handle before the store opens the file again.
        Db db(path);
        db.Run(
            "INSERT INTO calls (node, name, city, first_operation, last_operation, started, "
            "ended, duration, last_seen) VALUES (4, 'ANN', 'OSLO', 'a', 'b', 100, 200, 100, "
            "200)");
        // As a database of the same version made by an earlier exporter.
        db.Run("DROP INDEX calls_by_node; DROP INDEX pages_by_node; DROP INDEX down_times_by_node");
        EXPECT_TRUE(db.Rows(byNode).empty());
    }
    // The file is an existing one now, so the indexes must be added on opening and not only when
    // the tables are made.
    ASSERT_NE(HistoryStore::Open(path, kDefaultKeepDays, error), nullptr) << error;
    Db db(path);
    EXPECT_EQ(db.Rows(byNode),
              (std::vector<std::string>{"calls_by_node", "down_times_by_node", "pages_by_node"}));
    // The indexes come without a new version number, and the row written before is still there
    // unchanged.
    EXPECT_EQ(db.Rows("PRAGMA user_version"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(db.Rows("SELECT node, name, started, ended FROM calls"),
              (std::vector<std::string>{"4|ANN|100|200"}));
}

}  // namespace
