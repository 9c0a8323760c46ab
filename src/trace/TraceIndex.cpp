#include "trace/TraceIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "trace/NoteWriter.h"
#include "trace/SqlStatement.h"
#include "trace/StoredForms.h"
#include "trace/TraceTables.h"

namespace trace {
namespace {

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

// The second key number written out again from its head and digits (StoredForms.h).
#define KEY2_TEXT "(hd.value || CASE k.tail WHEN 0 THEN '' ELSE k.tail END)"
// The put time in seconds counted from the first put of the line's file, or the text it was kept as.
#define PUT_VALUE "(CASE typeof(s.put) WHEN 'integer' THEN s.put + coalesce(fp.put, 0) ELSE s.put END)"

constexpr const char* kSentColumns =
    "SELECT s.key, s.n, f.value, s.line, fam.value, c.value, k1.value, " KEY2_TEXT ", s.msgid, " PUT_VALUE
    ", h.value";
constexpr const char* kSentJoins =
    " JOIN keys k ON k.id=s.key JOIN text f ON f.id=s.file JOIN text c ON c.id=s.code"
    " JOIN text fam ON fam.id=k.family JOIN text k1 ON k1.id=k.key1 JOIN text hd ON hd.id=k.head"
    " LEFT JOIN text h ON h.id=s.msgid_head LEFT JOIN file_put fp ON fp.file=s.file";
const std::string kSentSelect = std::string(kSentColumns) + " FROM sent s" + kSentJoins;

FoundLine LineOfRow(const Statement& st) {
    std::string msgId = st.Text(10) + (st.IsBlob(8) ? Hex(st.Text(8)) : st.Text(8));
    std::string put = st.IsInteger(9) ? PutText(st.Int64(9)) : st.Text(9);
    return FoundLine{RowId{st.Int64(0), st.Int64(1)},
                     LineChain{SentLine{st.Text(2), st.Int(3), st.Text(4), st.Text(5),
                                        Keys{st.Text(6), st.Text(7)}, std::move(msgId), std::move(put)},
                               {}}};
}

constexpr const char* kReceiptSelect =
    "SELECT r.key, r.n, fam.value, kind.value, k1.value, " KEY2_TEXT
    ", r.time, f.value, r.line, d.value,"
    " c.base"
    " FROM receipt r JOIN keys k ON k.id=r.key JOIN text fam ON fam.id=k.family JOIN text k1 ON k1.id=k.key1"
    " JOIN text hd ON hd.id=k.head"
    " JOIN receipt_file c ON c.id=r.collected JOIN text kind ON kind.id=c.kind JOIN text f ON f.id=c.file"
    " LEFT JOIN text d ON d.id=c.delivered";

FoundReceipt ReceiptOfRow(const Statement& st) {
    // an integer time counts from the time of its file's first receipt, when that was one
    std::string time =
        st.IsInteger(6) ? ReceiptText(st.Int64(6) + (st.IsInteger(10) ? st.Int64(10) : 0)) : st.Text(6);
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

// The statements of Find, prepared once for all the queries of an open index: preparing them took
// longer than running them.
struct TraceIndex::Queries {
    explicit Queries(sqlite3* db)
        : keys(db,
               // by the second number through its head and digits, by the first through its runs of ids
               "SELECT k.id FROM text t JOIN keys k ON k.head=t.id WHERE k.tail=?2 AND t.value=?3"
               " UNION SELECT k.id FROM text t CROSS JOIN key1_runs r CROSS JOIN keys k"
               " WHERE t.value=?1 AND r.key1=t.id AND k.id BETWEEN r.first AND r.last AND k.key1=t.id"),
          byKey(db, (kSentSelect + " WHERE s.key=?1").c_str()),
          // the lines of a file lie in its runs of key ids, among lines of other files that share a key
          // (CROSS JOIN keeps SQLite from walking all lines for a name it takes to be common)
          byFile(db, (std::string(kSentColumns) + " FROM text ft CROSS JOIN file_runs r CROSS JOIN sent s" +
                      kSentJoins +
                      " WHERE ft.value=?1 COLLATE NOCASE AND r.file=ft.id"
                      " AND s.key BETWEEN r.first AND r.last AND s.file=r.file")
                         .c_str()),
          answers(db, (std::string(kReceiptSelect) + " WHERE r.key=?1").c_str()),
          anyLine(db, "SELECT 1 FROM sent WHERE key=?1 LIMIT 1") {}
    Statement keys, byKey, byFile, answers, anyLine;
};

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
    queries_.reset();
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
    queries_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
    deliveriesUnflushed_ = false;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::string aside = path_ + ".bad-" + stamp;
    // The set-aside copy keeps its WAL, without which it lacks what was written last. Nothing is
    // opened anew unless both moved: a new file beside the old WAL would take the old file's pages
    // from it, and a failed move would leave the damaged file where it was.
    int e = platform::MoveFile(path_, aside);
    if (e == 0) {
        e = platform::MoveFile(path_ + "-wal", aside + "-wal");
        if (e == ENOENT) e = 0;
    }
    if (e == 0) {
        e = platform::RemoveFile(path_ + "-shm");  // only an index of the WAL, made again on opening
        if (e == ENOENT) e = 0;
    }
    if (e != 0) {
        if (problem)
            *problem = std::string(why) + "，无法另存（" + platform::ErrorText(e) + "），本次不记证据索引";
        return SQLITE_CANTOPEN;
    }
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
        int rc = Exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) rc = MigrationStep(db_, v + 1);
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
    if (rc == SQLITE_OK) rc = w.Finish();
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    if (rc == SQLITE_OK) deliveriesUnflushed_ = false;  // a full commit flushes all before it
    return Fail(rc);
}

int TraceIndex::NoteReceipts(const std::vector<Receipt>& receipts, const std::vector<std::string>& digests) {
    if (!db_) return kTraceNotOpen;
    if (receipts.empty() && digests.empty()) return kTraceOk;
    if (int rc = Exec("BEGIN IMMEDIATE")) return Fail(rc);
    int rc = SQLITE_OK;
    NoteWriter& w = OurWriter();
    for (const Receipt& r : receipts)
        if ((rc = w.Receipt(r)) != SQLITE_OK) break;
    if (rc == SQLITE_OK && !digests.empty()) {
        Statement insert(db_, "INSERT OR IGNORE INTO receipt_digest(digest) VALUES(?1)");
        rc = insert.Rc();
        for (const std::string& d : digests) {
            if (rc != SQLITE_OK) break;
            insert.BindBlob(1, d);
            rc = insert.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
            insert.Reset();
        }
    }
    if (rc == SQLITE_OK) rc = w.Finish();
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
    if (!queries_) queries_ = std::make_unique<Queries>(db_);
    Queries& q = *queries_;
    std::vector<std::int64_t> keys;
    const KeyParts second = SplitKey(keyOrFile);
    q.keys.Bind(1, keyOrFile).Bind(2, second.tail).Bind(3, second.head);
    while (q.keys.Step() == SQLITE_ROW) keys.push_back(q.keys.Int64(0));
    q.keys.Reset();
    std::vector<FoundLine> lines;
    std::set<RowId> seen;
    for (std::int64_t k : keys) {
        q.byKey.Bind(1, k);
        CollectLines(q.byKey, seen, lines);
    }
    q.byFile.Bind(1, keyOrFile);
    CollectLines(q.byFile, seen, lines);
    std::erase_if(lines, [&](const FoundLine& l) { return l.chain.sent.putTime < since; });
    std::sort(lines.begin(), lines.end(), LineBefore);

    Statement& answers = q.answers;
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
    for (std::int64_t k : keys) {
        bool answered = q.anyLine.Bind(1, k).Step() == SQLITE_ROW;
        q.anyLine.Reset();
        if (answered) continue;
        for (FoundReceipt& r : receiptsOf(k)) orphans.push_back(std::move(r));
    }
    std::sort(orphans.begin(), orphans.end(), ReceiptBefore);
    for (FoundReceipt& r : orphans) chain.unmatched.push_back(std::move(r.receipt));
    Exec("COMMIT");
    return chain;
}

int TraceIndex::EachMissing(std::string_view putBefore,
                            const std::function<bool(const SentLine&)>& each) const {
    if (!db_) return kTraceNotOpen;
    std::optional<std::int64_t> before = PutSeconds(putBefore);
    if (!before) return SQLITE_MISUSE;
    // Driven by the few keys without an answer (their partial index), filtered by age and sorted by
    // SQLite, whose sorter moves to a temporary file past its cache: nothing is gathered here. A put
    // kept as text sorts after every integer and is compared as the text it is.
    Statement st(db_, (kSentSelect + " WHERE k.answered=0 AND (" PUT_VALUE
                                     " < ?1 OR (typeof(s.put)='text' AND s.put < ?2))"
                                     " ORDER BY " PUT_VALUE ", f.value, s.line, s.key, s.n")
                          .c_str());
    st.Bind(1, *before).Bind(2, putBefore);
    int rc = SQLITE_OK;
    while ((rc = st.Step()) == SQLITE_ROW)
        if (!each(LineOfRow(st).chain.sent)) return kTraceOk;
    return rc == SQLITE_DONE ? kTraceOk : rc;
}

std::vector<SentLine> TraceIndex::Missing(std::string_view putBefore) const {
    std::vector<SentLine> out;
    EachMissing(putBefore, [&](const SentLine& l) {
        out.push_back(l);
        return true;
    });
    return out;
}

bool TraceIndex::KnowsDigest(std::string_view digest) const {
    if (!db_) return false;
    Statement st(db_, "SELECT 1 FROM receipt_digest WHERE digest=?1");
    st.BindBlob(1, digest);
    return st.Step() == SQLITE_ROW;
}

bool TraceIndex::WantsRebuild() const {
    if (!db_) return false;
    Statement st(db_, "SELECT value FROM meta WHERE key='rebuild'");
    return st.Step() == SQLITE_ROW && st.Text(0) == "1";
}

int TraceIndex::Clear() {
    int rc = Exec(
        "BEGIN IMMEDIATE; DELETE FROM sent; DELETE FROM receipt; DELETE FROM receipt_file; DELETE FROM keys; "
        "DELETE FROM text; DELETE FROM file_runs; DELETE FROM key1_runs;"
        " DELETE FROM file_put;"
        " DELETE FROM meta WHERE key='rebuild'; COMMIT;");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    return rc;
}

}  // namespace trace

#undef KEY2_TEXT
#undef PUT_VALUE
