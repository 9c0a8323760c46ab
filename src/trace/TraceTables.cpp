#include "trace/TraceTables.h"

#include <iterator>

#include "trace/NoteWriter.h"
#include "trace/SqlStatement.h"
#include "trace/TraceIndex.h"

namespace trace {
namespace {

// Every text that repeats (names of files, paths, families, message types and receipt kinds, first
// key numbers) is kept once in `text` and named by its id elsewhere; a line and a receipt meet
// through the id of their key numbers in `keys`; the receipts collected into one receipt file share
// its name, kind and delivered path in `receipt_file`. Times and MsgIds are kept in the forms of
// StoredForms.h, each falling back to its text.
constexpr const char* kVersion3Tables =
    "CREATE TABLE text(id INTEGER PRIMARY KEY, value TEXT NOT NULL UNIQUE);"
    "CREATE INDEX text_nocase ON text(value COLLATE NOCASE);"
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, family INTEGER NOT NULL, key1 INTEGER NOT NULL,"
    " key2 TEXT NOT NULL, answered INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX keys_key2 ON keys(key2, key1, family);"
    "CREATE INDEX keys_key1 ON keys(key1);"
    "CREATE INDEX keys_unanswered ON keys(answered) WHERE answered=0;"
    "CREATE TABLE sent(key INTEGER NOT NULL, n INTEGER NOT NULL, file INTEGER NOT NULL,"
    " line INTEGER NOT NULL, code INTEGER NOT NULL, msgid_head INTEGER, msgid, put NOT NULL,"
    " PRIMARY KEY(key, n)) WITHOUT ROWID;"
    "CREATE INDEX sent_file ON sent(file);"
    "CREATE TABLE receipt_file(id INTEGER PRIMARY KEY, file INTEGER NOT NULL, kind INTEGER NOT NULL,"
    " delivered INTEGER NOT NULL);"
    "CREATE INDEX receipt_file_name ON receipt_file(file, delivered, kind);"
    "CREATE TABLE receipt(key INTEGER NOT NULL, n INTEGER NOT NULL, collected INTEGER NOT NULL,"
    " line INTEGER NOT NULL, time NOT NULL, PRIMARY KEY(key, n)) WITHOUT ROWID;";

// Version 3: the tables of version 2 copied into those of kVersion3Tables, row by row in the order
// they were noted, through the writer the passes use.
int ToVersion3(sqlite3* db) {
    int rc = Exec(db,
                  "DROP INDEX sent_key1; DROP INDEX sent_key2; DROP INDEX sent_file; DROP INDEX sent_put;"
                  "DROP INDEX receipt_keys; DROP INDEX receipt_key2; DROP INDEX receipt_key1;"
                  "DROP INDEX receipt_pending;"
                  "ALTER TABLE sent RENAME TO sent_v2; ALTER TABLE receipt RENAME TO receipt_v2;");
    if (rc == SQLITE_OK) rc = Exec(db, kVersion3Tables);
    if (rc != SQLITE_OK) return rc;
    {
        NoteWriter w(db);
        Statement lines(
            db, "SELECT file, line, family, code, key1, key2, msgid, put_time FROM sent_v2 ORDER BY id");
        while ((rc = lines.Step()) == SQLITE_ROW) {
            SentLine l{
                lines.Text(0), lines.Int(1), lines.Text(2), lines.Text(3), Keys{lines.Text(4), lines.Text(5)},
                lines.Text(6), lines.Text(7)};
            if ((rc = w.Sent(l)) != SQLITE_OK) return rc;
        }
        if (rc != SQLITE_DONE) return rc;
        Statement receipts(
            db, "SELECT family, kind, key1, key2, time, file, line, delivered FROM receipt_v2 ORDER BY id");
        while ((rc = receipts.Step()) == SQLITE_ROW) {
            Receipt r{receipts.Text(0), receipts.Text(1), Keys{receipts.Text(2), receipts.Text(3)},
                      receipts.Text(4), receipts.Text(5), receipts.Int(6),
                      receipts.Text(7)};
            if ((rc = w.Receipt(r)) != SQLITE_OK) return rc;
        }
        if (rc != SQLITE_DONE) return rc;
    }  // statements finalized: an open one would keep DROP from its table
    return Exec(db, "DROP TABLE sent_v2; DROP TABLE receipt_v2;");
}

int Sql(sqlite3* db, const char* sql) {
    return Exec(db, sql);
}

// Version n of the tables is reached by the n-th step, each run in one transaction with the
// user_version it leads to, so an index of any earlier version is taken forward step by step.
struct Step {
    const char* sql;          // the step's statements, or
    int (*run)(sqlite3* db);  // the step's code
};
constexpr Step kMigrations[] = {
    // 1: lines sent, receipts stored, the rebuild mark
    {"CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
     "CREATE TABLE sent(id INTEGER PRIMARY KEY, file TEXT NOT NULL, line INTEGER NOT NULL,"
     " family TEXT NOT NULL, code TEXT NOT NULL, key1 TEXT NOT NULL, key2 TEXT NOT NULL,"
     " msgid TEXT NOT NULL, put_time TEXT NOT NULL);"
     "CREATE INDEX sent_key1 ON sent(key1);"
     "CREATE INDEX sent_key2 ON sent(key2);"
     "CREATE INDEX sent_file ON sent(file COLLATE NOCASE);"
     "CREATE INDEX sent_put ON sent(put_time);"
     "CREATE TABLE receipt(id INTEGER PRIMARY KEY, family TEXT NOT NULL, kind TEXT NOT NULL,"
     " key1 TEXT NOT NULL, key2 TEXT NOT NULL, time TEXT NOT NULL, file TEXT NOT NULL,"
     " line INTEGER NOT NULL, delivered TEXT NOT NULL DEFAULT '');"
     "CREATE INDEX receipt_keys ON receipt(family, key1, key2);"
     "CREATE INDEX receipt_key2 ON receipt(key2);"
     "CREATE INDEX receipt_file ON receipt(file, delivered);",
     nullptr},
    // 2: receipts found by their first key alone, as a query by voyage number asks; a delivery looks
    // only among the receipts not delivered yet, so only those need an entry by file
    {"CREATE INDEX receipt_key1 ON receipt(key1);"
     "DROP INDEX receipt_file;"
     "CREATE INDEX receipt_pending ON receipt(file) WHERE delivered='';",
     nullptr},
    // 3: a year in a few GiB: repeated texts once, one row of key numbers both sides join through,
    // integer times, MsgIds as bytes, rows kept in the order of their key
    {nullptr, ToVersion3},
    // 4: the digest of the signed bytes of every receipt message stored, so that one put back on the
    // queue (a replay) is known whatever its MsgId
    {"CREATE TABLE receipt_digest(digest BLOB PRIMARY KEY) WITHOUT ROWID;", nullptr},
};
static_assert(std::size(kMigrations) == TraceIndex::kSchemaVersion);

}  // namespace

int MigrationStep(sqlite3* db, int version) {
    const Step& step = kMigrations[version - 1];
    return step.sql ? Sql(db, step.sql) : step.run(db);
}

}  // namespace trace
