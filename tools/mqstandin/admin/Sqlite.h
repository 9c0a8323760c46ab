#pragma once
// A thin RAII layer over SQLite for the queue manager store: one connection, cached statements and
// write transactions that roll back unless committed.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace mqstandin::sql {

// A use of a cached statement. It is reset when the use ends, so no half-read result keeps a read
// transaction (and an old snapshot) open on the connection.
class Statement {
  public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();
    explicit operator bool() const { return stmt_ != nullptr; }
    // Rewinds and clears the bindings so a cached statement starts afresh.
    void Reset();
    void Bind(int index, std::string_view text);
    void BindBlob(int index, std::string_view bytes);
    // The same without a copy: SQLite reads the bytes where they are, so they must stay unchanged
    // until the statement has been stepped and reset (a message's body, written by one step).
    void BindInPlace(int index, std::string_view text);
    void BindBlobInPlace(int index, std::string_view bytes);
    void Bind(int index, std::int64_t value);
    void BindNull(int index);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    std::string Text(int column) const;
    std::string Blob(int column) const;
    std::int64_t Int(int column) const;
    bool IsNull(int column) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
  public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Opens the file; with `create` a missing file is made. Returns an SQLite result code.
    int Open(const std::string& path, bool create);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // Runs statements without results; an SQLite result code.
    int Exec(const char* sql);
    // A statement prepared once per connection and reset before each use; empty when it cannot be
    // prepared (the error is in LastError()). Keyed by the address of the literal.
    Statement Cached(const char* sql);
    std::string LastError() const;
    std::int64_t LastInsertId() const;
    // True while a transaction is open on the connection (a unit of work).
    bool InTransaction() const;

  private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> cache_;
};

// BEGIN IMMEDIATE: the write lock is taken at once (waiting up to the busy timeout), so a put or get
// never fails half-way for a lock. Rolled back when destroyed without Commit(). Inside an open unit of
// work it is a savepoint of that unit: Commit() keeps its changes for the unit's own commit, and a
// failure undoes only its own part.
class WriteTransaction {
  public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    bool Begun() const { return begun_; }
    // SQLITE_OK when the transaction is durably committed.
    int Commit();

  private:
    Database& db_;
    bool begun_ = false;
    bool nested_ = false;
};

// BEGIN (deferred): the reads of one call see one snapshot and take the database's read lock once.
// Ended when destroyed; inside an open transaction it does nothing.
class ReadTransaction {
  public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool Begun() const { return begun_ || nested_; }

  private:
    Database& db_;
    bool begun_ = false;
    bool nested_ = false;
};

}  // namespace mqstandin::sql
