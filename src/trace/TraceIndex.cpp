#include "trace/TraceIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "platform/HomeLayout.h"
#include "trace/StoredForms.h"

namespace trace {
namespace {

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

// The bytes of a MsgId kept once in `text` (as hex) for all the MsgIds that begin with them.
constexpr std::size_t kMessageIdHead = 16;

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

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

}  // namespace

// Writes lines and receipts into the tables of version 3, inside the caller's transaction. Its
// statements are prepared once for all the batches of a pass.
class NoteWriter {
  public:
    explicit NoteWriter(sqlite3* db)
        : findText_(db, "SELECT id FROM text WHERE value=?1"),
          addText_(db, "INSERT INTO text(value) VALUES(?1)"),
          findKey_(db, "SELECT id, answered FROM keys WHERE key2=?1 AND key1=?2 AND family=?3"),
          addKey_(db, "INSERT INTO keys(family, key1, key2, answered) VALUES(?1, ?2, ?3, ?4)"),
          answer_(db, "UPDATE keys SET answered=1 WHERE id=?1"),
          nextSent_(db, "SELECT coalesce(max(n) + 1, 0) FROM sent WHERE key=?1"),
          nextReceipt_(db, "SELECT coalesce(max(n) + 1, 0) FROM receipt WHERE key=?1"),
          addSent_(db,
                   "INSERT INTO sent(key, n, file, line, code, msgid_head, msgid, put)"
                   " VALUES(?1,?2,?3,?4,?5,?6,?7,?8)"),
          findCollected_(db,
                         "SELECT id FROM receipt_file WHERE file=?1 AND delivered=?2 AND kind=?3 LIMIT 1"),
          addCollected_(db, "INSERT INTO receipt_file(file, kind, delivered) VALUES(?1, ?2, ?3)"),
          addReceipt_(db, "INSERT INTO receipt(key, n, collected, line, time) VALUES(?1,?2,?3,?4,?5)"),
          pending_(
              db,
              "SELECT 1 FROM receipt_file WHERE file=(SELECT id FROM text WHERE value=?1) AND delivered=0"),
          deliver_(db,
                   "UPDATE receipt_file SET delivered=?1 WHERE file=(SELECT id FROM text WHERE value=?2)"
                   " AND delivered=0"),
          db_(db) {}

    // Called at the start of each transaction: ids learnt in one that was rolled back are gone.
    void Begin() {
        texts_.clear();
        collected_.clear();
    }

    // Every receipt file collected under `backupName` and not delivered yet is now `deliveredPath`.
    int Deliver(std::string_view backupName, std::string_view deliveredPath) {
        int rc = pending_.Bind(1, backupName).Step();
        pending_.Reset();
        if (rc == SQLITE_DONE) return SQLITE_OK;
        if (rc != SQLITE_ROW) return rc;
        // the path is kept only for receipts that take it
        std::int64_t path = 0;
        if ((rc = Text(std::string(deliveredPath), path)) != SQLITE_OK) return rc;
        return deliver_.Bind(1, path).Bind(2, backupName).Run();
    }

    int Sent(const SentLine& l) {
        std::int64_t key = 0, file = 0, code = 0, n = 0;
        if (int rc = Key(l.family, l.keys, false, key); rc != SQLITE_OK) return rc;
        if (int rc = Text(l.file, file); rc != SQLITE_OK) return rc;
        if (int rc = Text(l.code, code); rc != SQLITE_OK) return rc;
        if (int rc = Next(nextSent_, key, n); rc != SQLITE_OK) return rc;
        addSent_.Bind(1, key).Bind(2, n).Bind(3, file).Bind(4, l.line).Bind(5, code);
        std::optional<std::string> bytes = MessageIdBytes(l.msgId);
        if (bytes && bytes->size() > kMessageIdHead) {
            // the head of a queue manager's MsgIds ("AMQ " and its name) is the same in all of them
            std::int64_t head = 0;
            if (int rc = Text(l.msgId.substr(0, 2 * kMessageIdHead), head); rc != SQLITE_OK) return rc;
            addSent_.Bind(6, head).BindBlob(7, std::string_view(*bytes).substr(kMessageIdHead));
        } else if (bytes) {
            addSent_.BindNull(6).BindBlob(7, *bytes);
        } else if (l.msgId.empty()) {
            addSent_.BindNull(6).BindNull(7);
        } else {
            addSent_.BindNull(6).Bind(7, l.msgId);
        }
        if (std::optional<std::int64_t> put = PutSeconds(l.putTime))
            addSent_.Bind(8, *put);
        else
            addSent_.Bind(8, l.putTime);
        return addSent_.Run();
    }

    int Receipt(const trace::Receipt& r) {
        std::int64_t key = 0, collected = 0, n = 0;
        if (int rc = Key(r.family, r.keys, true, key); rc != SQLITE_OK) return rc;
        if (int rc = Collected(r, collected); rc != SQLITE_OK) return rc;
        if (int rc = Next(nextReceipt_, key, n); rc != SQLITE_OK) return rc;
        addReceipt_.Bind(1, key).Bind(2, n).Bind(3, collected).Bind(4, r.line);
        if (std::optional<std::int64_t> time = ReceiptSeconds(r.time))
            addReceipt_.Bind(5, *time);
        else
            addReceipt_.Bind(5, r.time);
        return addReceipt_.Run();
    }

    // The id of `value` in `text`, added when new.
    int Text(const std::string& value, std::int64_t& id) {
        if (auto at = texts_.find(value); at != texts_.end()) {
            id = at->second;
            return SQLITE_OK;
        }
        int rc = findText_.Bind(1, value).Step();
        if (rc == SQLITE_ROW) id = findText_.Int64(0);
        findText_.Reset();
        if (rc == SQLITE_DONE) {
            if ((rc = addText_.Bind(1, value).Run()) != SQLITE_OK) return rc;
            id = sqlite3_last_insert_rowid(db_);
        } else if (rc != SQLITE_ROW) {
            return rc;
        }
        texts_.emplace(value, id);
        return SQLITE_OK;
    }

  private:
    // The row of `receipt_file` for the file `r` was collected into, of its kind, delivered as it
    // was (0: not yet), added when new: all receipts of one collection share it.
    int Collected(const trace::Receipt& r, std::int64_t& id) {
        std::int64_t file = 0, kind = 0, delivered = 0;
        if (int rc = Text(r.file, file); rc != SQLITE_OK) return rc;
        if (int rc = Text(r.kind, kind); rc != SQLITE_OK) return rc;
        if (!r.deliveredAs.empty())
            if (int rc = Text(r.deliveredAs, delivered); rc != SQLITE_OK) return rc;
        auto what = std::make_tuple(file, delivered, kind);
        if (auto at = collected_.find(what); at != collected_.end()) {
            id = at->second;
            return SQLITE_OK;
        }
        int rc = findCollected_.Bind(1, file).Bind(2, delivered).Bind(3, kind).Step();
        if (rc == SQLITE_ROW) id = findCollected_.Int64(0);
        findCollected_.Reset();
        if (rc == SQLITE_DONE) {
            if ((rc = addCollected_.Bind(1, file).Bind(2, kind).Bind(3, delivered).Run()) != SQLITE_OK)
                return rc;
            id = sqlite3_last_insert_rowid(db_);
        } else if (rc != SQLITE_ROW) {
            return rc;
        }
        collected_.emplace(what, id);
        return SQLITE_OK;
    }

    int Key(const std::string& family, const Keys& keys, bool answered, std::int64_t& id) {
        std::int64_t f = 0, k1 = 0;
        if (int rc = Text(family, f); rc != SQLITE_OK) return rc;
        if (int rc = Text(keys.first, k1); rc != SQLITE_OK) return rc;
        int rc = findKey_.Bind(1, keys.second).Bind(2, k1).Bind(3, f).Step();
        bool wasAnswered = rc == SQLITE_ROW && findKey_.Int(1) != 0;
        if (rc == SQLITE_ROW) id = findKey_.Int64(0);
        findKey_.Reset();
        if (rc == SQLITE_ROW) return answered && !wasAnswered ? answer_.Bind(1, id).Run() : SQLITE_OK;
        if (rc != SQLITE_DONE) return rc;
        if ((rc = addKey_.Bind(1, f).Bind(2, k1).Bind(3, keys.second).Bind(4, answered ? 1 : 0).Run()) !=
            SQLITE_OK)
            return rc;
        id = sqlite3_last_insert_rowid(db_);
        return SQLITE_OK;
    }

    // The next number among the rows of `key`: rows of one key keep the order they were noted in.
    static int Next(Statement& st, std::int64_t key, std::int64_t& n) {
        int rc = st.Bind(1, key).Step();
        if (rc == SQLITE_ROW) n = st.Int64(0);
        st.Reset();
        return rc == SQLITE_ROW ? SQLITE_OK : rc;
    }

    Statement findText_, addText_, findKey_, addKey_, answer_, nextSent_, nextReceipt_, addSent_,
        findCollected_, addCollected_, addReceipt_, pending_, deliver_;
    sqlite3* db_;
    // of this transaction only: a rollback forgets ids
    std::map<std::string, std::int64_t> texts_;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::int64_t> collected_;
};

namespace {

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
};
static_assert(std::size(kMigrations) == TraceIndex::kSchemaVersion);

bool Damaged(int rc) {
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Where a row stands among the rows of a key: the order of noting when all else is equal.
struct RowId {
    std::int64_t key = 0, n = 0;
    auto operator<=>(const RowId&) const = default;
};

struct FoundLine {
    RowId id;
    LineChain chain;
};

struct FoundReceipt {
    RowId id;
    Receipt receipt;
};

constexpr const char* kSentSelect =
    "SELECT s.key, s.n, f.value, s.line, fam.value, c.value, k1.value, k.key2, s.msgid, s.put, h.value"
    " FROM sent s JOIN keys k ON k.id=s.key JOIN text f ON f.id=s.file JOIN text c ON c.id=s.code"
    " JOIN text fam ON fam.id=k.family JOIN text k1 ON k1.id=k.key1 LEFT JOIN text h ON h.id=s.msgid_head";

FoundLine LineOfRow(const Statement& st) {
    std::string msgId = st.Text(10) + (st.IsBlob(8) ? Hex(st.Text(8)) : st.Text(8));
    std::string put = st.IsInteger(9) ? PutText(st.Int64(9)) : st.Text(9);
    return FoundLine{RowId{st.Int64(0), st.Int64(1)},
                     LineChain{SentLine{st.Text(2), st.Int(3), st.Text(4), st.Text(5),
                                        Keys{st.Text(6), st.Text(7)}, std::move(msgId), std::move(put)},
                               {}}};
}

constexpr const char* kReceiptSelect =
    "SELECT r.key, r.n, fam.value, kind.value, k1.value, k.key2, r.time, f.value, r.line, d.value"
    " FROM receipt r JOIN keys k ON k.id=r.key JOIN text fam ON fam.id=k.family JOIN text k1 ON k1.id=k.key1"
    " JOIN receipt_file c ON c.id=r.collected JOIN text kind ON kind.id=c.kind JOIN text f ON f.id=c.file"
    " LEFT JOIN text d ON d.id=c.delivered";

FoundReceipt ReceiptOfRow(const Statement& st) {
    std::string time = st.IsInteger(6) ? ReceiptText(st.Int64(6)) : st.Text(6);
    return FoundReceipt{RowId{st.Int64(0), st.Int64(1)},
                        Receipt{st.Text(2), st.Text(3), Keys{st.Text(4), st.Text(5)}, std::move(time),
                                st.Text(7), st.Int(8), st.Text(9)}};
}

bool LineBefore(const FoundLine& a, const FoundLine& b) {
    const SentLine &x = a.chain.sent, &y = b.chain.sent;
    return std::tie(x.putTime, x.file, x.line, a.id) < std::tie(y.putTime, y.file, y.line, b.id);
}

bool ReceiptBefore(const FoundReceipt& a, const FoundReceipt& b) {
    const Receipt &x = a.receipt, &y = b.receipt;
    return std::tie(x.time, x.kind, x.file, x.line, a.id) < std::tie(y.time, y.kind, y.file, y.line, b.id);
}

// Runs `st` (bound by the caller) and adds the lines it finds that `seen` does not hold yet.
void CollectLines(Statement& st, std::set<RowId>& seen, std::vector<FoundLine>& out) {
    while (st.Step() == SQLITE_ROW) {
        FoundLine l = LineOfRow(st);
        if (seen.insert(l.id).second) out.push_back(std::move(l));
    }
    st.Reset();
}

}  // namespace

std::string MessageIdText(std::string_view messageId) {
    bool any = std::any_of(messageId.begin(), messageId.end(), [](char c) { return c != 0; });
    return any ? Hex(messageId) : std::string();  // MQMI_NONE tells nothing
}

std::string ErrorText(int rc) {
    return rc == kTraceNotOpen ? "索引未打开" : sqlite3_errstr(rc);
}

TraceIndex::TraceIndex(std::string_view homeDir) : path_(platform::HomeLayout(homeDir).TraceIndex()) {}

TraceIndex::~TraceIndex() {
    FlushDeliveries();
    writer_.reset();  // its statements first: a connection with statements open does not close
    sqlite3_close(db_);
}

void TraceIndex::FlushDeliveries() {
    if (!db_ || !deliveriesUnflushed_) return;
    sqlite3_file* wal = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) == SQLITE_OK && wal &&
        wal->pMethods)
        wal->pMethods->xSync(wal, SQLITE_SYNC_FULL);
    deliveriesUnflushed_ = false;
}

int TraceIndex::Exec(const char* sql) const {
    if (!db_) return kTraceNotOpen;
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

int TraceIndex::OpenFile() {
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return rc;
    }
    sqlite3_busy_timeout(db_, 5000);  // a query of stationctl trace may hold the file a moment
    // A pass closes the index at its end: copying the WAL into the file then would cost each pass
    // more than its notes did. It is copied once it holds 100 pages instead, which also keeps short
    // the WAL that the next pass's opening must read.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_wal_autocheckpoint(db_, 100);
    // WAL: readers never block the pass that writes; FULL: a batch noted survives a power cut, as the
    // sent-lines journal it goes with does.
    Statement wal(db_, "PRAGMA journal_mode=WAL");
    if (int r = wal.Step(); r != SQLITE_ROW) return r;
    return Exec("PRAGMA synchronous=FULL");
}

int TraceIndex::SetAside(std::string* problem, std::string_view why) {
    writer_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
    deliveriesUnflushed_ = false;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::string aside = path_ + ".bad-" + stamp;
    std::rename(path_.c_str(), aside.c_str());
    for (const char* extra : {"-wal", "-shm"}) std::remove((path_ + extra).c_str());
    if (problem) *problem = std::string(why) + "，已另存为" + aside + "，新建索引待重建";
    int rc = OpenFile();
    if (rc == SQLITE_OK) rc = Migrate();
    if (rc == SQLITE_OK) rc = Exec("INSERT OR REPLACE INTO meta VALUES('rebuild', '1')");
    if (rc != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    return rc;
}

int TraceIndex::Migrate() {
    int at = 0;
    {
        // finalized before the steps: an open statement would keep DROP from its table
        Statement version(db_, "PRAGMA user_version");
        if (version.Step() != SQLITE_ROW) return version.Rc() == SQLITE_OK ? SQLITE_ERROR : version.Rc();
        at = version.Int(0);
    }
    if (at > kSchemaVersion) return SQLITE_MISMATCH;
    for (int v = at; v < kSchemaVersion; ++v) {
        const Step& step = kMigrations[v];
        int rc = Exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) rc = step.sql ? Sql(db_, step.sql) : step.run(db_);
        if (rc == SQLITE_OK) rc = Exec(("PRAGMA user_version=" + std::to_string(v + 1)).c_str());
        if (rc == SQLITE_OK) rc = Exec("COMMIT");
        if (rc != SQLITE_OK) {
            Exec("ROLLBACK");
            return rc;
        }
    }
    return SQLITE_OK;
}

int TraceIndex::Open(std::string* problem) {
    if (problem) problem->clear();
    if (db_) return kTraceOk;
    int rc = OpenFile();
    if (rc == SQLITE_OK) rc = Migrate();
    if (rc == SQLITE_OK) return kTraceOk;
    if (Damaged(rc)) return SetAside(problem, "证据索引" + path_ + "已损坏");
    if (rc == SQLITE_MISMATCH) return SetAside(problem, "证据索引" + path_ + "的版本高于本程序");
    if (problem) *problem = "证据索引" + path_ + "无法打开：" + sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    return rc;
}

// A write that finds the file damaged sets it aside for a new one, so the next batch is noted again.
int TraceIndex::Fail(int rc) const {
    if (Damaged(rc)) const_cast<TraceIndex*>(this)->SetAside(nullptr, "");
    return rc;
}

int TraceIndex::NoteSent(const std::vector<SentLine>& lines) {
    if (!db_) return kTraceNotOpen;
    if (lines.empty()) return kTraceOk;
    if (int rc = Exec("BEGIN IMMEDIATE")) return Fail(rc);
    int rc = SQLITE_OK;
    NoteWriter& w = OurWriter();
    for (const SentLine& l : lines)
        if ((rc = w.Sent(l)) != SQLITE_OK) break;
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    if (rc == SQLITE_OK) deliveriesUnflushed_ = false;  // a full commit flushes all before it
    return Fail(rc);
}

int TraceIndex::NoteReceipts(const std::vector<Receipt>& receipts) {
    if (!db_) return kTraceNotOpen;
    if (receipts.empty()) return kTraceOk;
    if (int rc = Exec("BEGIN IMMEDIATE")) return Fail(rc);
    int rc = SQLITE_OK;
    NoteWriter& w = OurWriter();
    for (const Receipt& r : receipts)
        if ((rc = w.Receipt(r)) != SQLITE_OK) break;
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    if (rc == SQLITE_OK) deliveriesUnflushed_ = false;
    return Fail(rc);
}

int TraceIndex::NoteDelivery(std::string_view backupName, std::string_view deliveredPath) {
    if (!db_) return kTraceNotOpen;
    if (deliveredPath.empty()) return kTraceOk;  // "not delivered" is what the receipts say already
    // Not flushed by itself: the next note of the pass, or its closing the index, flushes it with
    // everything before it, so a pass pays one flush a batch. A power cut before then loses only
    // where the last receipt file went, which the download directory still shows (and a rebuild
    // reads).
    Exec("PRAGMA synchronous=NORMAL");
    int rc = Delivery(backupName, deliveredPath);
    if (db_) Exec("PRAGMA synchronous=FULL");
    deliveriesUnflushed_ = db_ && rc == SQLITE_OK;
    return rc;
}

int TraceIndex::Delivery(std::string_view backupName, std::string_view deliveredPath) {
    if (int rc = Exec("BEGIN IMMEDIATE")) return Fail(rc);
    int rc = OurWriter().Deliver(backupName, deliveredPath);
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    return Fail(rc);
}

NoteWriter& TraceIndex::OurWriter() {
    if (!writer_) writer_ = std::make_unique<NoteWriter>(db_);
    writer_->Begin();
    return *writer_;
}

Chain TraceIndex::Find(std::string_view keyOrFile, std::string_view since) const {
    Chain chain;
    if (!db_ || keyOrFile.empty()) return chain;
    // a read transaction: the lines and their receipts as one moment of the index
    if (Exec("BEGIN") != SQLITE_OK) return chain;
    std::vector<std::int64_t> keys;
    {
        Statement st(db_,
                     "SELECT id FROM keys WHERE key2=?1"
                     " UNION SELECT k.id FROM text t JOIN keys k ON k.key1=t.id WHERE t.value=?1");
        st.Bind(1, keyOrFile);
        while (st.Step() == SQLITE_ROW) keys.push_back(st.Int64(0));
    }
    std::vector<FoundLine> lines;
    std::set<RowId> seen;
    {
        Statement byKey(db_, (std::string(kSentSelect) + " WHERE s.key=?1").c_str());
        for (std::int64_t k : keys) {
            byKey.Bind(1, k);
            CollectLines(byKey, seen, lines);
        }
        Statement byFile(db_, (std::string(kSentSelect) +
                               " WHERE s.file IN (SELECT id FROM text WHERE value=?1 COLLATE NOCASE)")
                                  .c_str());
        byFile.Bind(1, keyOrFile);
        CollectLines(byFile, seen, lines);
    }
    std::erase_if(lines, [&](const FoundLine& l) { return l.chain.sent.putTime < since; });
    std::sort(lines.begin(), lines.end(), LineBefore);

    Statement answers(db_, (std::string(kReceiptSelect) + " WHERE r.key=?1").c_str());
    auto receiptsOf = [&](std::int64_t key) {
        std::vector<FoundReceipt> found;
        answers.Bind(1, key);
        while (answers.Step() == SQLITE_ROW) found.push_back(ReceiptOfRow(answers));
        answers.Reset();
        return found;
    };
    for (FoundLine& l : lines) {
        std::vector<FoundReceipt> found = receiptsOf(l.id.key);
        std::sort(found.begin(), found.end(), ReceiptBefore);
        for (FoundReceipt& r : found) l.chain.receipts.push_back(std::move(r.receipt));
        chain.lines.push_back(std::move(l.chain));
    }
    // receipts of the key that no line of the index answers
    std::vector<FoundReceipt> orphans;
    {
        Statement anyLine(db_, "SELECT 1 FROM sent WHERE key=?1 LIMIT 1");
        for (std::int64_t k : keys) {
            bool answered = anyLine.Bind(1, k).Step() == SQLITE_ROW;
            anyLine.Reset();
            if (answered) continue;
            for (FoundReceipt& r : receiptsOf(k)) orphans.push_back(std::move(r));
        }
    }
    std::sort(orphans.begin(), orphans.end(), ReceiptBefore);
    for (FoundReceipt& r : orphans) chain.unmatched.push_back(std::move(r.receipt));
    Exec("COMMIT");
    return chain;
}

std::vector<SentLine> TraceIndex::Missing(std::string_view putBefore) const {
    std::vector<SentLine> out;
    if (!db_) return out;
    std::vector<FoundLine> lines;
    std::set<RowId> seen;
    {
        Statement st(db_, (std::string(kSentSelect) + " WHERE k.answered=0").c_str());
        CollectLines(st, seen, lines);
    }
    std::erase_if(lines, [&](const FoundLine& l) { return !(l.chain.sent.putTime < putBefore); });
    std::sort(lines.begin(), lines.end(), LineBefore);
    for (FoundLine& l : lines) out.push_back(std::move(l.chain.sent));
    return out;
}

bool TraceIndex::WantsRebuild() const {
    if (!db_) return false;
    Statement st(db_, "SELECT value FROM meta WHERE key='rebuild'");
    return st.Step() == SQLITE_ROW && st.Text(0) == "1";
}

int TraceIndex::Clear() {
    int rc = Exec(
        "BEGIN IMMEDIATE; DELETE FROM sent; DELETE FROM receipt; DELETE FROM receipt_file; DELETE FROM keys; "
        "DELETE FROM text;"
        " DELETE FROM meta WHERE key='rebuild'; COMMIT;");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    return rc;
}

}  // namespace trace
