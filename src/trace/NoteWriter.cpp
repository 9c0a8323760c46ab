#include "trace/NoteWriter.h"

#include <optional>

#include "trace/StoredForms.h"

namespace trace {
namespace {

// The bytes of a MsgId kept once in `text` (as hex) for all the MsgIds that begin with them.
constexpr std::size_t kMessageIdHead = 16;

// What one transaction remembers at most of texts and keys: a migration notes all of an old index's
// rows through one writer.
constexpr std::size_t kRemembered = 10000;

}  // namespace

NoteWriter::NoteWriter(sqlite3* db)
    : findText_(db, "SELECT id FROM text WHERE value=?1"),
      addText_(db, "INSERT INTO text(value) VALUES(?1)"),
      findKey_(db, "SELECT id, answered FROM keys WHERE tail=?1 AND head=?2 AND key1=?3 AND family=?4"),
      addKey_(db, "INSERT INTO keys(family, key1, head, tail, answered) VALUES(?1, ?2, ?3, ?4, ?5)"),
      answer_(db, "UPDATE keys SET answered=1 WHERE id=?1"),
      nextSent_(db, "SELECT coalesce(max(n) + 1, 0) FROM sent WHERE key=?1"),
      nextReceipt_(db, "SELECT coalesce(max(n) + 1, 0) FROM receipt WHERE key=?1"),
      addSent_(db,
               "INSERT INTO sent(key, n, file, line, code, msgid_head, msgid, put)"
               " VALUES(?1,?2,?3,?4,?5,?6,?7,?8)"),
      findBase_(db, "SELECT put FROM file_put WHERE file=?1"),
      addBase_(db, "INSERT INTO file_put(file, put) VALUES(?1, ?2)"),
      findCollected_(db,
                     "SELECT id, base FROM receipt_file WHERE file=?1 AND delivered=?2 AND kind=?3 LIMIT 1"),
      addCollected_(db, "INSERT INTO receipt_file(file, kind, delivered, base) VALUES(?1, ?2, ?3, ?4)"),
      addReceipt_(db, "INSERT INTO receipt(key, n, collected, line, time) VALUES(?1,?2,?3,?4,?5)"),
      pending_(db,
               "SELECT 1 FROM receipt_file WHERE file=(SELECT id FROM text WHERE value=?1) AND delivered=0"),
      deliver_(db,
               "UPDATE receipt_file SET delivered=?1 WHERE file=(SELECT id FROM text WHERE value=?2)"
               " AND delivered=0"),
      db_(db),
      fileRuns_(db, "file_runs", "file"),
      firstKeyRuns_(db, "key1_runs", "key1") {}

void NoteWriter::Begin() {
    texts_.clear();
    collected_.clear();
    keys_.clear();
    bases_.clear();
    fileRuns_.Forget();
    firstKeyRuns_.Forget();
}

int NoteWriter::Finish() {
    int rc = fileRuns_.Finish();
    return rc == SQLITE_OK ? firstKeyRuns_.Finish() : rc;
}

NoteWriter::Runs::Runs(sqlite3* db, const std::string& table, const std::string& column)
    : find_(db, ("SELECT first, last FROM " + table + " WHERE " + column + "=?1 AND first<=?2" +
                 " ORDER BY first DESC LIMIT 1")
                    .c_str()),
      put_(db,
           ("INSERT OR REPLACE INTO " + table + "(" + column + ", first, last) VALUES(?1, ?2, ?3)").c_str()) {
}

int NoteWriter::Runs::Add(std::int64_t text, std::int64_t id) {
    auto at = runs_.find(text);
    if (at != runs_.end()) {
        Run& run = at->second;
        if (id >= run.first && id <= run.last) return SQLITE_OK;
        if (id == run.last + 1) {
            run.last = id;
            run.changed = true;
            return SQLITE_OK;
        }
        if (run.changed) {
            if (int rc = put_.Bind(1, text).Bind(2, run.first).Bind(3, run.last).Run(); rc != SQLITE_OK)
                return rc;
        }
        runs_.erase(at);
    }
    // The run that starts nearest below the id: it holds the id, or ends just before it, or the id
    // starts a run of its own (a run starting at the id would have been found).
    Run run{id, id, true};
    int rc = find_.Bind(1, text).Bind(2, id).Step();
    if (rc == SQLITE_ROW) {
        std::int64_t first = find_.Int64(0), last = find_.Int64(1);
        if (id <= last)
            run = Run{first, last, false};
        else if (id == last + 1)
            run = Run{first, id, true};
    }
    find_.Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
    if (runs_.size() >= kRemembered)
        if ((rc = Finish()) != SQLITE_OK) return rc;
    runs_.emplace(text, run);
    return SQLITE_OK;
}

int NoteWriter::Runs::Finish() {
    for (auto& [text, run] : runs_) {
        if (!run.changed) continue;
        if (int rc = put_.Bind(1, text).Bind(2, run.first).Bind(3, run.last).Run(); rc != SQLITE_OK)
            return rc;
        run.changed = false;
    }
    runs_.clear();
    return SQLITE_OK;
}

int NoteWriter::Deliver(std::string_view backupName, std::string_view deliveredPath) {
    int rc = pending_.Bind(1, backupName).Step();
    pending_.Reset();
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_ROW) return rc;
    // the path is kept only for receipts that take it
    std::int64_t path = 0;
    if ((rc = Text(deliveredPath, path)) != SQLITE_OK) return rc;
    return deliver_.Bind(1, path).Bind(2, backupName).Run();
}

// Adds a row on `side` of `row` by `add` with the number after the key's rows: the number known
// since the key was added or last given a row in this transaction, else the one the table tells.
// Rows left behind by a key that is gone, whose id a new one took, hold numbers the new key does not
// know of: when one of them refuses the number, the table tells the next.
template <typename Add>
int NoteWriter::Numbered(KeyRow& row, int side, const Add& add) {
    Statement& next = side == 0 ? nextSent_ : nextReceipt_;
    const bool known = row.next[side].has_value();
    std::int64_t n = 0;
    if (known)
        n = *row.next[side];
    else if (int rc = Next(next, row.id, n); rc != SQLITE_OK)
        return rc;
    int rc = add(n);
    if (known && (rc & 0xff) == SQLITE_CONSTRAINT) {
        if ((rc = Next(next, row.id, n)) != SQLITE_OK) return rc;
        rc = add(n);
    }
    if (rc == SQLITE_OK)
        row.next[side] = n + 1;
    else
        row.next[side].reset();
    return rc;
}

int NoteWriter::Sent(const SentLine& l) {
    std::int64_t file = 0, code = 0;
    std::optional<std::int64_t> head;
    KeyRow* key = nullptr;
    if (int rc = Key(l.family, l.keys, false, key); rc != SQLITE_OK) return rc;
    if (int rc = Text(l.file, file); rc != SQLITE_OK) return rc;
    if (int rc = Text(l.code, code); rc != SQLITE_OK) return rc;
    const bool bytes = MessageIdBytes(l.msgId, messageId_);
    // the head of a queue manager's MsgIds ("AMQ " and its name) is the same in all of them
    if (bytes && messageId_.size() > kMessageIdHead)
        if (int rc = Text(std::string_view(l.msgId).substr(0, 2 * kMessageIdHead), head.emplace());
            rc != SQLITE_OK)
            return rc;
    std::optional<std::int64_t> put = PutSeconds(l.putTime);
    if (put)
        if (int rc = PutFrom(file, *put); rc != SQLITE_OK) return rc;
    int rc = Numbered(*key, 0, [&](std::int64_t n) { return AddSent(l, key->id, n, file, code, head, put); });
    return rc == SQLITE_OK ? fileRuns_.Add(file, key->id) : rc;
}

// Inserts the row of `l`; `messageId_` holds the bytes of its MsgId when it is one, `head` the id of
// their head in `text` when they are long enough to have one.
int NoteWriter::AddSent(const SentLine& l, std::int64_t key, std::int64_t n, std::int64_t file,
                        std::int64_t code, std::optional<std::int64_t> head,
                        std::optional<std::int64_t> put) {
    addSent_.Bind(1, key).Bind(2, n).Bind(3, file).Bind(4, l.line).Bind(5, code);
    if (head)
        addSent_.Bind(6, *head).BindBlob(7, std::string_view(messageId_).substr(kMessageIdHead));
    else if (!messageId_.empty())
        addSent_.BindNull(6).BindBlob(7, messageId_);
    else if (l.msgId.empty())
        addSent_.BindNull(6).BindNull(7);
    else
        addSent_.BindNull(6).Bind(7, l.msgId);
    if (put)
        addSent_.Bind(8, *put);
    else
        addSent_.Bind(8, l.putTime);
    return addSent_.Run();
}

int NoteWriter::Receipt(const trace::Receipt& r) {
    CollectedRow collected;
    KeyRow* key = nullptr;
    if (int rc = Key(r.family, r.keys, true, key); rc != SQLITE_OK) return rc;
    if (int rc = Collected(r, collected); rc != SQLITE_OK) return rc;
    return Numbered(*key, 1, [&](std::int64_t n) { return AddReceipt(r, key->id, n, collected); });
}

int NoteWriter::AddReceipt(const trace::Receipt& r, std::int64_t key, std::int64_t n,
                           const CollectedRow& collected) {
    addReceipt_.Bind(1, key).Bind(2, n).Bind(3, collected.id).Bind(4, r.line);
    // the receipts of one file come within a minute or so of each other: a byte or none, not four
    if (std::optional<std::int64_t> time = ReceiptSeconds(r.time))
        addReceipt_.Bind(5, *time - collected.base.value_or(0));
    else
        addReceipt_.Bind(5, r.time);
    return addReceipt_.Run();
}

// Makes `put` (seconds) the count from the first put of `file`, noting that one when it is the first:
// a file's lines are put within seconds of each other, a byte or none where the time took four.
int NoteWriter::PutFrom(std::int64_t file, std::int64_t& put) {
    auto at = bases_.find(file);
    if (at == bases_.end()) {
        std::int64_t base = put;
        int rc = findBase_.Bind(1, file).Step();
        if (rc == SQLITE_ROW) base = findBase_.Int64(0);
        findBase_.Reset();
        if (rc == SQLITE_DONE)
            rc = addBase_.Bind(1, file).Bind(2, base).Run();
        else if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
        if (rc != SQLITE_OK) return rc;
        if (bases_.size() >= kRemembered) bases_.clear();
        at = bases_.emplace(file, base).first;
    }
    put -= at->second;
    return SQLITE_OK;
}

// The id of `value` in `text`, added when new.
int NoteWriter::Text(std::string_view value, std::int64_t& id) {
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
    if (texts_.size() >= kRemembered) texts_.clear();
    texts_.emplace(std::string(value), id);
    return SQLITE_OK;
}

// The row of `receipt_file` for the file `r` was collected into, of its kind, delivered as it
// was (0: not yet), added when new: all receipts of one collection share it, and count their times
// from that of the first (when it is a real time).
int NoteWriter::Collected(const trace::Receipt& r, CollectedRow& row) {
    std::int64_t file = 0, kind = 0, delivered = 0;
    if (int rc = Text(r.file, file); rc != SQLITE_OK) return rc;
    if (int rc = Text(r.kind, kind); rc != SQLITE_OK) return rc;
    if (!r.deliveredAs.empty())
        if (int rc = Text(r.deliveredAs, delivered); rc != SQLITE_OK) return rc;
    auto what = std::make_tuple(file, delivered, kind);
    if (auto at = collected_.find(what); at != collected_.end()) {
        row = at->second;
        return SQLITE_OK;
    }
    int rc = findCollected_.Bind(1, file).Bind(2, delivered).Bind(3, kind).Step();
    if (rc == SQLITE_ROW) {
        row.id = findCollected_.Int64(0);
        row.base.reset();
        if (findCollected_.IsInteger(1)) row.base = findCollected_.Int64(1);
    }
    findCollected_.Reset();
    if (rc == SQLITE_DONE) {
        row.base = ReceiptSeconds(r.time);
        addCollected_.Bind(1, file).Bind(2, kind).Bind(3, delivered);
        if (row.base)
            addCollected_.Bind(4, *row.base);
        else
            addCollected_.BindNull(4);
        if ((rc = addCollected_.Run()) != SQLITE_OK) return rc;
        row.id = sqlite3_last_insert_rowid(db_);
    } else if (rc != SQLITE_ROW) {
        return rc;
    }
    if (collected_.size() >= kRemembered) collected_.clear();
    collected_.emplace(what, row);
    return SQLITE_OK;
}

// The row of a key's numbers, added when new (its rows then start at number 0). A receipt's key
// is marked answered.
int NoteWriter::Key(const std::string& family, const Keys& keys, bool answered, KeyRow*& row) {
    std::int64_t f = 0, k1 = 0, head = 0;
    if (int rc = Text(family, f); rc != SQLITE_OK) return rc;
    if (int rc = Text(keys.first, k1); rc != SQLITE_OK) return rc;
    if (auto at = keys_.find(KeyName<std::string_view>{f, k1, keys.second}); at != keys_.end()) {
        row = &at->second;
        if (!answered || row->answered) return SQLITE_OK;
        int rc = answer_.Bind(1, row->id).Run();
        if (rc == SQLITE_OK) row->answered = true;
        return rc;
    }
    const KeyParts second = SplitKey(keys.second);
    if (int rc = Text(second.head, head); rc != SQLITE_OK) return rc;
    // No unique index stands behind this look (its entries would cost a year a tenth of a GiB): the
    // writer alone adds keys, within a transaction that keeps every other writer out.
    KeyRow found;
    bool added = false;
    int rc = findKey_.Bind(1, second.tail).Bind(2, head).Bind(3, k1).Bind(4, f).Step();
    if (rc == SQLITE_ROW) {
        found.id = findKey_.Int64(0);
        found.answered = findKey_.Int(1) != 0;
    }
    findKey_.Reset();
    if (rc == SQLITE_ROW && answered && !found.answered) {
        if ((rc = answer_.Bind(1, found.id).Run()) != SQLITE_OK) return rc;
        found.answered = true;
    } else if (rc == SQLITE_DONE) {
        rc =
            addKey_.Bind(1, f).Bind(2, k1).Bind(3, head).Bind(4, second.tail).Bind(5, answered ? 1 : 0).Run();
        if (rc != SQLITE_OK) return rc;
        added = true;
    } else if (rc != SQLITE_ROW) {
        return rc;
    }
    if (added) {
        found.id = sqlite3_last_insert_rowid(db_);
        found.answered = answered;
        found.next[0] = found.next[1] = 0;
        if ((rc = firstKeyRuns_.Add(k1, found.id)) != SQLITE_OK) return rc;
    }
    if (keys_.size() >= kRemembered) keys_.clear();
    row = &keys_.emplace(KeyName<std::string>{f, k1, keys.second}, found).first->second;
    return SQLITE_OK;
}

// The next number among the rows of `key`: rows of one key keep the order they were noted in.
int NoteWriter::Next(Statement& st, std::int64_t key, std::int64_t& n) {
    int rc = st.Bind(1, key).Step();
    if (rc == SQLITE_ROW) n = st.Int64(0);
    st.Reset();
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

}  // namespace trace
