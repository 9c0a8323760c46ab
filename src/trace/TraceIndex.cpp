#include "trace/TraceIndex.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/HomeLayout.h"

namespace trace {
namespace {

// Version n of the tables is reached by the n-th step, each run in one transaction with the
// user_version it leads to, so an index of any earlier version is taken forward step by step.
constexpr const char* kMigrations[] = {
    // 1: lines sent, receipts stored, the rebuild mark
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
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
    // 2: receipts found by their first key alone, as a query by voyage number asks; a delivery looks
    // only among the receipts not delivered yet, so only those need an entry by file
    "CREATE INDEX receipt_key1 ON receipt(key1);"
    "DROP INDEX receipt_file;"
    "CREATE INDEX receipt_pending ON receipt(file) WHERE delivered='';",
};
static_assert(std::size(kMigrations) == TraceIndex::kSchemaVersion);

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
    Statement& Bind(int i, int value) {
        sqlite3_bind_int(st_, i, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return Ok() ? sqlite3_step(st_) : rc_; }
    // Runs the statement once for a write and makes it ready for the next binding.
    int Run() {
        int rc = Step();
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    std::string Text(int col) const {
        const unsigned char* t = sqlite3_column_text(st_, col);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }
    int Int(int col) const { return sqlite3_column_int(st_, col); }

  private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

constexpr const char* kSentColumns = "file, line, family, code, key1, key2, msgid, put_time";
constexpr const char* kReceiptColumns = "family, kind, key1, key2, time, file, line, delivered";

SentLine SentOf(const Statement& st) {
    return SentLine{st.Text(0), st.Int(1), st.Text(2), st.Text(3), Keys{st.Text(4), st.Text(5)},
                    st.Text(6), st.Text(7)};
}

Receipt ReceiptOfRow(const Statement& st) {
    return Receipt{st.Text(0), st.Text(1), Keys{st.Text(2), st.Text(3)}, st.Text(4), st.Text(5),
                   st.Int(6),  st.Text(7)};
}

bool Damaged(int rc) {
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

}  // namespace

std::string MessageIdText(std::string_view messageId) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    bool any = false;
    std::string hex;
    for (unsigned char c : messageId) {
        any = any || c != 0;
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return any ? hex : std::string();  // MQMI_NONE tells nothing
}

std::string ErrorText(int rc) {
    return rc == kTraceNotOpen ? "索引未打开" : sqlite3_errstr(rc);
}

TraceIndex::TraceIndex(std::string_view homeDir) : path_(platform::HomeLayout(homeDir).TraceIndex()) {}

TraceIndex::~TraceIndex() {
    sqlite3_close(db_);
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
    // WAL: readers never block the pass that writes; FULL: a batch noted survives a power cut, as the
    // sent-lines journal it goes with does.
    Statement wal(db_, "PRAGMA journal_mode=WAL");
    if (int r = wal.Step(); r != SQLITE_ROW) return r;
    return Exec("PRAGMA synchronous=FULL");
}

int TraceIndex::SetAside(std::string* problem, std::string_view why) {
    sqlite3_close(db_);
    db_ = nullptr;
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
        std::string step = std::string("BEGIN IMMEDIATE;") + kMigrations[v] +
                           "PRAGMA user_version=" + std::to_string(v + 1) + ";COMMIT;";
        if (int rc = sqlite3_exec(db_, step.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) {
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
    Statement ins(db_,
                  "INSERT INTO sent(file, line, family, code, key1, key2, msgid, put_time)"
                  " VALUES(?,?,?,?,?,?,?,?)");
    int rc = ins.Rc();
    for (const SentLine& l : lines) {
        if (rc != SQLITE_OK) break;
        rc = ins.Bind(1, l.file)
                 .Bind(2, l.line)
                 .Bind(3, l.family)
                 .Bind(4, l.code)
                 .Bind(5, l.keys.first)
                 .Bind(6, l.keys.second)
                 .Bind(7, l.msgId)
                 .Bind(8, l.putTime)
                 .Run();
    }
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    return Fail(rc);
}

int TraceIndex::NoteReceipts(const std::vector<Receipt>& receipts) {
    if (!db_) return kTraceNotOpen;
    if (receipts.empty()) return kTraceOk;
    if (int rc = Exec("BEGIN IMMEDIATE")) return Fail(rc);
    Statement ins(db_,
                  "INSERT INTO receipt(family, kind, key1, key2, time, file, line, delivered)"
                  " VALUES(?,?,?,?,?,?,?,?)");
    int rc = ins.Rc();
    for (const Receipt& r : receipts) {
        if (rc != SQLITE_OK) break;
        rc = ins.Bind(1, r.family)
                 .Bind(2, r.kind)
                 .Bind(3, r.keys.first)
                 .Bind(4, r.keys.second)
                 .Bind(5, r.time)
                 .Bind(6, r.file)
                 .Bind(7, r.line)
                 .Bind(8, r.deliveredAs)
                 .Run();
    }
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    return Fail(rc);
}

int TraceIndex::NoteDelivery(std::string_view backupName, std::string_view deliveredPath) {
    if (!db_) return kTraceNotOpen;
    Statement up(db_, "UPDATE receipt SET delivered=?1 WHERE file=?2 AND delivered=''");
    return Fail(up.Bind(1, deliveredPath).Bind(2, backupName).Run());
}

Chain TraceIndex::Find(std::string_view keyOrFile, std::string_view since) const {
    Chain chain;
    if (!db_ || keyOrFile.empty()) return chain;
    std::string sql = std::string("SELECT ") + kSentColumns +
                      " FROM sent WHERE (key1=?1 OR key2=?1 OR file=?1 COLLATE NOCASE) AND +put_time>=?2"
                      " ORDER BY put_time, file, line, id";
    Statement lines(db_, sql.c_str());
    lines.Bind(1, keyOrFile).Bind(2, since);
    while (lines.Step() == SQLITE_ROW) chain.lines.push_back(LineChain{SentOf(lines), {}});
    std::string answers =
        std::string("SELECT ") + kReceiptColumns +
        " FROM receipt WHERE family=?1 AND key1=?2 AND key2=?3 ORDER BY time, kind, file, line";
    Statement rs(db_, answers.c_str());
    for (LineChain& lc : chain.lines) {
        rs.Bind(1, lc.sent.family).Bind(2, lc.sent.keys.first).Bind(3, lc.sent.keys.second);
        while (rs.Step() == SQLITE_ROW) lc.receipts.push_back(ReceiptOfRow(rs));
        rs.Run();
    }
    std::string orphans =
        std::string("SELECT ") + kReceiptColumns +
        " FROM receipt r WHERE (key1=?1 OR key2=?1) AND NOT EXISTS (SELECT 1 FROM sent s"
        " WHERE s.family=r.family AND s.key1=r.key1 AND s.key2=r.key2) ORDER BY time, kind, file, line";
    Statement un(db_, orphans.c_str());
    un.Bind(1, keyOrFile);
    while (un.Step() == SQLITE_ROW) chain.unmatched.push_back(ReceiptOfRow(un));
    return chain;
}

std::vector<SentLine> TraceIndex::Missing(std::string_view putBefore) const {
    std::vector<SentLine> out;
    if (!db_) return out;
    std::string sql = std::string("SELECT ") + kSentColumns +
                      " FROM sent s WHERE put_time<?1 AND NOT EXISTS (SELECT 1 FROM receipt r"
                      " WHERE r.family=s.family AND r.key1=s.key1 AND r.key2=s.key2)"
                      " ORDER BY put_time, file, line, id";
    Statement st(db_, sql.c_str());
    st.Bind(1, putBefore);
    while (st.Step() == SQLITE_ROW) out.push_back(SentOf(st));
    return out;
}

bool TraceIndex::WantsRebuild() const {
    if (!db_) return false;
    Statement st(db_, "SELECT value FROM meta WHERE key='rebuild'");
    return st.Step() == SQLITE_ROW && st.Text(0) == "1";
}

int TraceIndex::Clear() {
    int rc = Exec(
        "BEGIN IMMEDIATE; DELETE FROM sent; DELETE FROM receipt; DELETE FROM meta WHERE key='rebuild';"
        " COMMIT;");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    return rc;
}

}  // namespace trace
