// The call history's tables, as the writer creates them and the readers
// expect them. The version is the database's user_version; a database of
// another version is refused rather than guessed at.
#pragma once

#include <string>

struct sqlite3;

inline constexpr int kHistorySchemaVersion = 1;

// The statements that make an empty database version kHistorySchemaVersion.
extern const char* const kHistorySchemaSql;

// The indexes a reader's filters use beside those of the version's tables,
// each made only where it is missing: the writer runs them on every open, so
// a database made before them gets them too. An index is no change of what
// is stored, so the version stays.
extern const char* const kHistoryIndexesSql;

// The database's version, or -1 with the reason in error.
int HistorySchemaVersionOf(sqlite3* db, std::string& error);
