/*
 * Wraps SQLite connections, prepared statements and transactions. Database owns the prepared
 * statements in its cache and finalizes them when it closes; a Statement only borrows one and
 * resets it when done. Statements must therefore be gone before their Database closes.
 * Transactions are scoped objects: a write rolls back unless Commit succeeded, and both kinds can
 * be used inside a transaction that is already open.
 */
#include "Sqlite.h"

namespace mqstandin::sql {

// The statement held before is reset first, which ends its read; assigning an empty Statement does
// just that. The source is cleared so that its destructor does not reset the statement taken over.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) Reset();
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) Reset();
}

// sqlite3_reset alone keeps the bindings, so they are cleared separately; otherwise old values
// would carry over into the next use.
void Statement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::Bind(int index, std::string_view text) {
    // An empty view may have no data pointer, which SQLite would take for NULL.
    sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void Statement::BindBlob(int index, std::string_view bytes) {
    // A zero-length blob must still be a blob, not NULL.
    static const char kEmpty = 0;
    sqlite3_bind_blob(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
}

// SQLite keeps the pointer instead of copying, so the caller's bytes must stay alive and unchanged
// until the statement is reset or bound again.
void Statement::BindInPlace(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

void Statement::BindBlobInPlace(int index, std::string_view bytes) {
    static const char kEmpty = 0;
    sqlite3_bind_blob(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_STATIC);
}

void Statement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}

void Statement::BindNull(int index) {
    sqlite3_bind_null(stmt_, index);
}

int Statement::Step() {
    return sqlite3_step(stmt_);
}

std::string Statement::Text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its size.
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::string Statement::Blob(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

// Text and Blob return an empty string for NULL, so this is how to tell the two apart. Call it
// before them: SQLite leaves the type undefined after a conversion.
bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database::~Database() {
    Close();
}

int Database::Open(const std::string& path, bool create) {
    Close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed.
        Close();
        return rc;
    }
    // Other processes hold the write lock only for one put or get; waiting this long means trouble.
    sqlite3_busy_timeout(db_, 10000);
    return SQLITE_OK;
}

void Database::Close() {
    // Statements are finalized before the connection that they belong to is closed.
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

int Database::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

// Returns an empty Statement if preparing fails, so callers test it before use. Handles to the
// same cache entry share one statement: asking again rewinds it under a handle still stepping
// through rows.
Statement Database::Cached(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            return {};
        it = cache_.emplace(sql, stmt).first;
    }
    Statement statement(it->second);
    statement.Reset();
    return statement;
}

std::string Database::LastError() const {
    return db_ ? sqlite3_errmsg(db_) : "database not open";
}

std::int64_t Database::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

bool Database::InTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

WriteTransaction::WriteTransaction(Database& db) : db_(db) {
    nested_ = db_.InTransaction();
    // IMMEDIATE takes the write lock at the start, so a read made before the update cannot go
    // stale. SQLite has no nested BEGIN, hence the savepoint inside an open transaction.
    begun_ = db_.Exec(nested_ ? "SAVEPOINT work" : "BEGIN IMMEDIATE") == SQLITE_OK;
}

WriteTransaction::~WriteTransaction() {
    // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE must follow.
    if (begun_) db_.Exec(nested_ ? "ROLLBACK TO work; RELEASE work" : "ROLLBACK");
}

// When nested, this only merges the work into the outer transaction, which can still undo it.
// After a failure begun_ stays set, so the destructor rolls back.
int WriteTransaction::Commit() {
    if (!begun_) return SQLITE_ERROR;
    int rc = db_.Exec(nested_ ? "RELEASE work" : "COMMIT");
    if (rc == SQLITE_OK) begun_ = false;
    return rc;
}

ReadTransaction::ReadTransaction(Database& db) : db_(db) {
    nested_ = db_.InTransaction();
    // Inside an open transaction nothing is begun, and the destructor then leaves the outer one
    // alone.
    if (!nested_) begun_ = db_.Exec("BEGIN") == SQLITE_OK;
}

ReadTransaction::~ReadTransaction() {
    if (begun_) db_.Exec("COMMIT");
}

}  // namespace mqstandin::sql
