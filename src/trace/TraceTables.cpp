#include "trace/TraceTables.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "trace/NoteWriter.h"
#include "trace/SqlStatement.h"
#include "trace/StoredForms.h"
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

// Version 3: the tables of kVersion3Tables beside those of version 2, whose rows wait there for the
// last step (CopyVersion2Rows): they are copied through the writer, which writes the newest tables.
int ToVersion3(sqlite3* db) {
    int rc = Exec(db,
                  "DROP INDEX sent_key1; DROP INDEX sent_key2; DROP INDEX sent_file; DROP INDEX sent_put;"
                  "DROP INDEX receipt_keys; DROP INDEX receipt_key2; DROP INDEX receipt_key1;"
                  "DROP INDEX receipt_pending;"
                  "ALTER TABLE sent RENAME TO sent_v2; ALTER TABLE receipt RENAME TO receipt_v2;");
    return rc == SQLITE_OK ? Exec(db, kVersion3Tables) : rc;
}

// The rows of an index of version 2 that ToVersion3 set aside, noted in the order they were noted
// then; nothing when there are none.
int CopyVersion2Rows(sqlite3* db) {
    int rc = SQLITE_OK;
    {
        Statement old(db, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name='sent_v2'");
        if ((rc = old.Step()) == SQLITE_DONE) return SQLITE_OK;
        if (rc != SQLITE_ROW) return rc;
    }
    {
        NoteWriter w(db);
        w.Begin();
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
        if ((rc = w.Finish()) != SQLITE_OK) return rc;
    }  // statements finalized: an open one would keep DROP from its table
    return Exec(db, "DROP TABLE sent_v2; DROP TABLE receipt_v2;");
}

// Runs of consecutive ids per owner, from `select` giving (owner, id) ordered by both, into `insert`
// (owner, first, last).
int WriteRuns(sqlite3* db, const char* select, const char* insert) {
    Statement rows(db, select), put(db, insert);
    std::int64_t owner = 0, first = 0, last = 0;
    bool any = false;
    int rc = SQLITE_OK;
    auto flush = [&] { return any ? put.Bind(1, owner).Bind(2, first).Bind(3, last).Run() : SQLITE_OK; };
    while ((rc = rows.Step()) == SQLITE_ROW) {
        std::int64_t o = rows.Int64(0), id = rows.Int64(1);
        if (any && o == owner && (id == last || id == last + 1)) {
            last = id;
            continue;
        }
        if ((rc = flush()) != SQLITE_OK) return rc;
        owner = o;
        first = last = id;
        any = true;
    }
    return rc == SQLITE_DONE ? flush() : rc;
}

// Version 5: the second key number as a head in `text` and its last digits as an integer; in place of
// an index entry for every line by its file and every key by its first number, runs of key ids; a
// line's put time counted from the first put of its file, a receipt's time from that of the first
// receipt of its file.
int ToVersion5(sqlite3* db) {
    int rc =
        Exec(db,
             "DROP INDEX keys_key2; DROP INDEX keys_key1; DROP INDEX keys_unanswered;"
             "ALTER TABLE keys RENAME TO keys_v3;"
             "CREATE TABLE keys(id INTEGER PRIMARY KEY, family INTEGER NOT NULL, key1 INTEGER NOT NULL,"
             " head INTEGER NOT NULL, tail INTEGER NOT NULL, answered INTEGER NOT NULL DEFAULT 0);"
             "CREATE INDEX keys_key2 ON keys(tail, head);"
             "CREATE INDEX keys_unanswered ON keys(answered) WHERE answered=0;"
             "CREATE TABLE file_runs(file INTEGER NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL,"
             " PRIMARY KEY(file, first)) WITHOUT ROWID;"
             "CREATE TABLE key1_runs(key1 INTEGER NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL,"
             " PRIMARY KEY(key1, first)) WITHOUT ROWID;"
             "CREATE TABLE file_put(file INTEGER PRIMARY KEY, put INTEGER NOT NULL);"
             "ALTER TABLE receipt_file ADD COLUMN base INTEGER;");
    if (rc != SQLITE_OK) return rc;
    {
        Statement old(db, "SELECT id, family, key1, key2, answered FROM keys_v3 ORDER BY id");
        Statement findText(db, "SELECT id FROM text WHERE value=?1");
        Statement addText(db, "INSERT INTO text(value) VALUES(?1)");
        Statement add(db,
                      "INSERT INTO keys(id, family, key1, head, tail, answered) VALUES(?1,?2,?3,?4,?5,?6)");
        while ((rc = old.Step()) == SQLITE_ROW) {
            const std::string second = old.Text(3);
            const KeyParts parts = SplitKey(second);
            std::int64_t head = 0;
            rc = findText.Bind(1, parts.head).Step();
            if (rc == SQLITE_ROW) head = findText.Int64(0);
            findText.Reset();
            if (rc == SQLITE_DONE) {
                if ((rc = addText.Bind(1, parts.head).Run()) != SQLITE_OK) return rc;
                head = sqlite3_last_insert_rowid(db);
            } else if (rc != SQLITE_ROW) {
                return rc;
            }
            rc = add.Bind(1, old.Int64(0))
                     .Bind(2, old.Int64(1))
                     .Bind(3, old.Int64(2))
                     .Bind(4, head)
                     .Bind(5, parts.tail)
                     .Bind(6, old.Int64(4))
                     .Run();
            if (rc != SQLITE_OK) return rc;
        }
        if (rc != SQLITE_DONE) return rc;
    }
    // sent_file still gives the lines of each file in the order of their key
    if ((rc = WriteRuns(db, "SELECT file, key FROM sent ORDER BY file, key",
                        "INSERT INTO file_runs(file, first, last) VALUES(?1,?2,?3)")) != SQLITE_OK)
        return rc;
    if ((rc = WriteRuns(db, "SELECT key1, id FROM keys ORDER BY key1, id",
                        "INSERT INTO key1_runs(key1, first, last) VALUES(?1,?2,?3)")) != SQLITE_OK)
        return rc;
    return Exec(db,
                "INSERT INTO file_put(file, put) SELECT file, min(put) FROM sent WHERE typeof(put)='integer'"
                " GROUP BY file;"
                "UPDATE sent SET put=put-(SELECT put FROM file_put p WHERE p.file=sent.file)"
                " WHERE typeof(put)='integer';"
                "DROP INDEX sent_file; DROP TABLE keys_v3;"
                "UPDATE receipt_file SET base=b.time FROM (SELECT collected, min(time) AS time FROM receipt"
                " WHERE typeof(time)='integer' GROUP BY collected) AS b WHERE b.collected=receipt_file.id;"
                "UPDATE receipt SET time=time-(SELECT base FROM receipt_file c WHERE c.id=receipt.collected)"
                " WHERE typeof(time)='integer';");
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
    // 5: a year in 2 GiB: key numbers as head and digits, runs of key ids for files and first keys,
    // put and receipt times as offsets
    {nullptr, ToVersion5},
};
static_assert(std::size(kMigrations) == TraceIndex::kSchemaVersion);

}  // namespace

int MigrationStep(sqlite3* db, int version) {
    const Step& step = kMigrations[version - 1];
    int rc = step.sql ? Sql(db, step.sql) : step.run(db);
    // rows of version 2 go in through the writer, so only once the tables it writes are there
    if (rc == SQLITE_OK && version == TraceIndex::kSchemaVersion) rc = CopyVersion2Rows(db);
    return rc;
}

}  // namespace trace
