#pragma once
// A prepared SQLite statement of the evidence index, finalized when it goes out of scope, and a
// statement run once. Only the trace folder's own files use it.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace trace {

// A prepared statement, finalized when it goes out of scope.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return rc_ == SQLITE_OK; }
    int Rc() const { return rc_; }
    Statement& Bind(int i, std::string_view text) {
        // an empty view may have no data at all, which SQLite would bind as NULL
        sqlite3_bind_text(st_, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, std::int64_t value) {
        sqlite3_bind_int64(st_, i, value);
        return *this;
    }
    Statement& Bind(int i, int value) { return Bind(i, static_cast<std::int64_t>(value)); }
    Statement& BindBlob(int i, std::string_view bytes) {
        sqlite3_bind_blob(st_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindNull(int i) {
        sqlite3_bind_null(st_, i);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return Ok() ? sqlite3_step(st_) : rc_; }
    // Makes the statement ready for the next binding.
    void Reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    // Runs the statement once for a write and makes it ready for the next binding.
    int Run() {
        int rc = Step();
        Reset();
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    std::string Text(int col) const {
        const void* t = sqlite3_column_blob(st_, col);
        return t ? std::string(static_cast<const char*>(t),
                               static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }
    bool IsInteger(int col) const { return sqlite3_column_type(st_, col) == SQLITE_INTEGER; }
    bool IsBlob(int col) const { return sqlite3_column_type(st_, col) == SQLITE_BLOB; }
    int Int(int col) const { return sqlite3_column_int(st_, col); }
    std::int64_t Int64(int col) const { return sqlite3_column_int64(st_, col); }

  private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// Runs `sql` (one or more statements); SQLITE_OK or the error.
inline int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace trace
