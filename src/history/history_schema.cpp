#include "history/history_schema.h"

#include <sqlite3.h>

// Times are seconds since 1970, UTC. A row is open while ended is NULL. Every
// open row was seen going at the writer's last pass, so that time is kept
// once, in writer.last_pass, rather than in each open row every pass: an open
// row was last seen at the later of its last_seen and writer.last_pass, the
// end it gets when the exporter stopped before the node did. Texts are UTF-8.
const char* const kHistorySchemaSql = R"sql(
CREATE TABLE calls (
  id INTEGER PRIMARY KEY,
  node INTEGER NOT NULL,
  name TEXT NOT NULL,
  city TEXT NOT NULL,
  first_operation TEXT NOT NULL,
  last_operation TEXT NOT NULL,
  started INTEGER NOT NULL,
  ended INTEGER,
  duration INTEGER,
  last_seen INTEGER NOT NULL
);
CREATE INDEX calls_by_start ON calls (started);
CREATE INDEX calls_open ON calls (id) WHERE ended IS NULL;
CREATE TABLE pages (
  id INTEGER PRIMARY KEY,
  node INTEGER NOT NULL,
  caller TEXT NOT NULL,
  began INTEGER NOT NULL,
  ended INTEGER,
  outcome TEXT CHECK (outcome IN ('answered', 'given_up')),
  last_seen INTEGER NOT NULL
);
CREATE INDEX pages_by_start ON pages (began);
CREATE INDEX pages_open ON pages (id) WHERE ended IS NULL;
CREATE TABLE down_times (
  id INTEGER PRIMARY KEY,
  node INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('offline', 'event', 'recycle')),
  began INTEGER NOT NULL,
  ended INTEGER,
  last_seen INTEGER NOT NULL
);
CREATE INDEX down_times_by_start ON down_times (began);
CREATE INDEX down_times_open ON down_times (id) WHERE ended IS NULL;
CREATE TABLE writer (last_pass INTEGER NOT NULL);
INSERT INTO writer (last_pass) VALUES (0);
PRAGMA user_version = 1;
)sql";

// By node, newest first: --node and ?node= read one node's rows alone.
const char* const kHistoryIndexesSql = R"sql(
CREATE INDEX IF NOT EXISTS calls_by_node ON calls (node, started);
CREATE INDEX IF NOT EXISTS pages_by_node ON pages (node, began);
CREATE INDEX IF NOT EXISTS down_times_by_node ON down_times (node, began);
)sql";

int HistorySchemaVersionOf(sqlite3* db, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return -1;
    }
    int version = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        version = sqlite3_column_int(statement, 0);
    } else {
        error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    return version;
}
