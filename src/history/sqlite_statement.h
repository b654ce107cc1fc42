// One prepared SQLite statement, finalized when it goes, with the few binds
// and columns the history uses.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Holds one prepared statement for its lifetime. A failed prepare leaves the handle null, which
// ok() reports and sqlite3_finalize accepts. The connection is borrowed, so it must outlive this
// object, and copying is barred because two owners would finalize the same handle.
class SqlStatement {
  public:
    SqlStatement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~SqlStatement() { sqlite3_finalize(statement_); }
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    std::string Error() const { return sqlite3_errmsg(db_); }

    void Bind(int i, std::int64_t value) { sqlite3_bind_int64(statement_, i, value); }
    void Bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go before
        // Step.
        sqlite3_bind_text(statement_, i, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int i, const std::optional<std::int64_t>& value) {
        if (value) {
            Bind(i, *value);
        } else {
            sqlite3_bind_null(statement_, i);
        }
    }
    // sqlite3_reset alone keeps the old bindings; clearing them makes a parameter left unbound
    // next time NULL, not the previous run's value.
    void Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return statement_ == nullptr ? SQLITE_MISUSE : sqlite3_step(statement_); }
    // Runs a statement that yields no row; false on an error.
    bool Run() {
        // A row counts as failure here, as only SQLITE_DONE passes. The reset leaves bindings in
        // place.
        const int rc = Step();
        sqlite3_reset(statement_);
        return rc == SQLITE_DONE;
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::optional<std::int64_t> MaybeInt(int column) const {
        // Asked first because sqlite3_column_int64 turns NULL into 0, indistinguishable from a
        // stored 0.
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
        return Int(column);
    }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(statement_, column);
        if (text == nullptr) return {};
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};
