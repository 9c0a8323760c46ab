#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <random>

#include "Sqlite.h"
#include "StoreInternals.h"
#include "mqstandin/Names.h"
#include "mqstandin/QueueManagerStore.h"

namespace mqstandin {

namespace {

std::int64_t EpochMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::string_view IdBytes(const MessageId& id) {
    return {reinterpret_cast<const char*>(id.data()), id.size()};
}

void CopyId(const std::string& bytes, MessageId& id) {
    id.fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), id.size()), id.begin());
}

bool IsZero(const MessageId& id) {
    return std::all_of(id.begin(), id.end(), [](unsigned char b) { return b == 0; });
}

// MQ's generated ids start with "AMQ " and the queue manager's name; the rest only has to be unique.
MessageId NewMessageId(std::string_view qmgr) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    MessageId id{};
    std::string head = "AMQ " + std::string(qmgr.substr(0, 12));
    head.resize(16, ' ');
    std::copy(head.begin(), head.end(), id.begin());
    std::uint64_t tail = random();
    for (int i = 0; i < 8; ++i) id[16 + i] = static_cast<unsigned char>(tail >> (8 * i));
    return id;
}

// A get within a unit of work need not reach the disk by itself, as in MQ, where only the commit
// forces the log: its transaction is written with synchronous=NORMAL (WAL: no flush at its commit,
// none lost but the last ones at a power cut, never a corrupt file), and the unit's commit, written
// with FULL, flushes the log up to its end and with it every get of the unit. One lost before that
// was not committed and counts as backed out. (The unit's puts wait in memory for the commit.)
class UnitDurability {
  public:
    UnitDurability(sql::Database& db, bool inUnit) : db_(db), relaxed_(inUnit && !db.InTransaction()) {
        if (relaxed_) relaxed_ = db_.Exec("PRAGMA synchronous=NORMAL") == SQLITE_OK;
    }
    ~UnitDurability() {
        if (relaxed_) db_.Exec("PRAGMA synchronous=FULL");
    }
    UnitDurability(const UnitDurability&) = delete;
    UnitDurability& operator=(const UnitDurability&) = delete;

  private:
    sql::Database& db_;
    bool relaxed_;
};

QueueDefinition ReadQueue(const sql::Statement& s) {
    QueueDefinition q;
    q.name = s.Text(0);
    q.type = s.Text(1) == "QLOCAL" ? QueueType::Local : QueueType::Remote;
    q.usage = s.Text(2);
    q.remoteQueueManager = s.Text(3);
    q.remoteQueue = s.Text(4);
    q.transmissionQueue = s.Text(5);
    q.maxMessageLength = s.Int(6);
    q.maxDepth = s.Int(7);
    q.description = s.Text(8);
    q.putEnabled = s.Int(9) != 0;
    q.getEnabled = s.Int(10) != 0;
    return q;
}

constexpr const char* kQueueColumns =
    "SELECT name, type, usage, rqmname, rname, xmitq, maxmsgl, maxdepth, descr, put_enabled, get_enabled "
    "FROM "
    "queues ";

}  // namespace

int QueueManagerStore::DefineQueue(const QueueDefinition& q, bool replace) {
    if (!IsValidObjectName(q.name, kQueueNameMax)) return kBadName;
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    const char* type = q.type == QueueType::Local ? "QLOCAL" : "QREMOTE";
    sql::Statement find = db_->Cached("SELECT type FROM queues WHERE name = ?1");
    if (!find) return kStoreFailed;
    find.Bind(1, q.name);
    if (find.Step() == SQLITE_ROW) {
        if (find.Text(0) != type) return kObjectTypeConflict;
        if (!replace) return kObjectExists;
    }
    sql::Statement s = db_->Cached(
        "INSERT OR REPLACE INTO queues (name, type, usage, rqmname, rname, xmitq, maxmsgl, maxdepth, descr, "
        "put_enabled, get_enabled) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!s) return kStoreFailed;
    s.Bind(1, q.name);
    s.Bind(2, std::string_view(type));
    s.Bind(3, q.type == QueueType::Local ? std::string_view(q.usage) : std::string_view("NORMAL"));
    s.Bind(4, q.remoteQueueManager);
    s.Bind(5, q.remoteQueue);
    s.Bind(6, q.transmissionQueue);
    s.Bind(7, q.maxMessageLength);
    s.Bind(8, q.maxDepth);
    s.Bind(9, q.description);
    s.Bind(10, std::int64_t{q.putEnabled});
    s.Bind(11, std::int64_t{q.getEnabled});
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::AlterQueue(std::string_view name, const QueueChanges& c) {
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    {
        sql::Statement find = db_->Cached("SELECT type FROM queues WHERE name = ?1");
        if (!find) return kStoreFailed;
        find.Bind(1, name);
        int rc = find.Step();
        if (rc == SQLITE_DONE) return kNoSuchObject;
        if (rc != SQLITE_ROW) return kStoreFailed;
        if (find.Text(0) != "QLOCAL") return kObjectTypeConflict;
    }
    sql::Statement s = db_->Cached(
        "UPDATE queues SET maxmsgl = COALESCE(?2, maxmsgl), maxdepth = COALESCE(?3, maxdepth), descr = "
        "COALESCE(?4, descr), put_enabled = COALESCE(?5, put_enabled), get_enabled = COALESCE(?6, "
        "get_enabled) WHERE name = ?1");
    if (!s) return kStoreFailed;
    s.Bind(1, name);
    if (c.maxMessageLength) s.Bind(2, *c.maxMessageLength);
    if (c.maxDepth) s.Bind(3, *c.maxDepth);
    if (c.description) s.Bind(4, *c.description);
    if (c.putEnabled) s.Bind(5, std::int64_t{*c.putEnabled});
    if (c.getEnabled) s.Bind(6, std::int64_t{*c.getEnabled});
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    s = sql::Statement();
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::CheckGetAllowed(std::string_view queue) {
    sql::Statement s = db_->Cached("SELECT get_enabled FROM queues WHERE name = ?1");
    if (!s) return kStoreFailed;
    s.Bind(1, queue);
    int rc = s.Step();
    if (rc == SQLITE_ROW) return s.Int(0) != 0 ? kStoreOk : kGetInhibited;
    return rc == SQLITE_DONE ? kStoreOk : kStoreFailed;  // a queue gone meanwhile holds nothing to get
}

int QueueManagerStore::FindQueue(std::string_view name, QueueDefinition& out) {
    static const std::string kFind = std::string(kQueueColumns) + "WHERE name = ?1";
    sql::Statement s = db_->Cached(kFind.c_str());
    if (!s) return kStoreFailed;
    s.Bind(1, name);
    int rc = s.Step();
    if (rc == SQLITE_DONE) return kNoSuchObject;
    if (rc != SQLITE_ROW) return kStoreFailed;
    out = ReadQueue(s);
    return kStoreOk;
}

int QueueManagerStore::ListQueues(std::string_view generic, std::vector<QueueDefinition>& out) {
    out.clear();
    static const std::string kAll = std::string(kQueueColumns) + "ORDER BY name";
    sql::Statement s = db_->Cached(kAll.c_str());
    if (!s) return kStoreFailed;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW)
        if (MatchesGeneric(generic, s.Text(0))) out.push_back(ReadQueue(s));
    return rc == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::Depths(std::vector<QueueDepth>& out) {
    out.clear();
    if (int rc = RecoverDeadUnits(); rc != kStoreOk) return rc;
    sql::Statement s = db_->Cached(
        "SELECT q.name, q.usage, (SELECT COUNT(*) FROM messages m WHERE m.queue = q.name AND m.get_unit IS "
        "NULL AND m.put_unit IS NULL) FROM queues q WHERE q.type = 'QLOCAL' ORDER BY q.name");
    if (!s) return kStoreFailed;
    auto pending = PendingPutsOfOthers();
    for (const UnitQueueCount& c : unitCounts_) pending[c.queue] += c.puts + c.held;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        std::string name = s.Text(0);
        auto it = pending.find(name);
        out.push_back({name, s.Text(1), s.Int(2) + (it == pending.end() ? 0 : it->second)});
    }
    return rc == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::Put(std::int64_t startCount, std::string_view queue, StoredMessage& m,
                           std::string_view remoteQueue, std::string_view remoteQueueManager, bool newMsgId,
                           bool inUnit) {
    if (inUnit && !InUnit()) return kStoreFailed;
    auto now = Now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    if (secs != putSecond_) {
        // formatted once a second: a unit puts many in one
        std::tm tm{};
        gmtime_r(&secs, &tm);
        char date[32], time[32];
        std::snprintf(date, sizeof date, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        std::snprintf(time, sizeof time, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        putSecond_ = secs;
        putDate_ = date;
        putClock_ = time;
    }
    int hundredths = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 / 10);
    // A putter that sets the whole context (MQPMO_SET_ALL_CONTEXT) gives its own date and time.
    if (m.putDate.empty()) m.putDate = putDate_;
    if (m.putTime.empty()) {
        m.putTime = putClock_;
        m.putTime += static_cast<char>('0' + hundredths / 10);
        m.putTime += static_cast<char>('0' + hundredths % 10);
    }
    if (newMsgId || IsZero(m.msgId)) m.msgId = NewMessageId(name_);

    if (inUnit) {
        // Seen by no get before the commit, so kept here until then: the commit writes the whole unit
        // in one transaction. The checks are those of a put outside the unit, made now.
        // The queue is looked up by the unit's first put on it, and again once its room is used up or
        // another connection wrote to the database (a put, a get, a definition, the queue manager's
        // end); in between the puts are checked against what the last look found.
        WalState stamp = WalStamp();  // before the look: a write after it shows at the next put
        auto known = unitQueues_.find(queue);
        if (known == unitQueues_.end() || known->second.room <= 0 || known->second.walStamp != stamp ||
            !stamp.present || unitStartCount_ != startCount) {
            if (int rc = RecoverDeadUnits(); rc != kStoreOk) return rc;  // their puts hold no room
            stamp = WalStamp();                                          // a recovery writes
            sql::ReadTransaction read(*db_);
            if (!read.Begun()) return kStoreFailed;
            if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
            UnitQueue q;
            if (int rc = CheckRoomFor(queue, m, &q.maxLength, &q.room); rc != kStoreOk) return rc;
            q.walStamp = std::move(stamp);
            known = unitQueues_.insert_or_assign(std::string(queue), q).first;
        } else if (static_cast<std::int64_t>(m.data.size()) > known->second.maxLength) {
            return kMessageTooBigForQueue;
        }
        // A unit of many puts keeps a bounded part of them in memory: beyond kPendingPutsBytes they
        // are written to the database as the unit's, seen by no get before the commit.
        if (pendingBytes_ >= kPendingPutsBytes)
            if (int rc = SpillPendingPuts(); rc != kStoreOk) return rc;
        --known->second.room;
        unitStartCount_ = startCount;
        pendingPuts_.push_back(
            {std::string(queue), m, std::string(remoteQueue), std::string(remoteQueueManager)});
        pendingBytes_ += sizeof(PendingPut) + m.data.size() + m.descriptor.size() + m.format.size() +
                         queue.size() + remoteQueue.size() + remoteQueueManager.size();
        UnitQueueCount& counts = CountsOf(queue);
        ++counts.puts;
        PublishCount(counts);
        return kStoreOk;
    }
    if (int rc = RecoverDeadUnits(); rc != kStoreOk) return rc;  // their puts hold no room
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
    if (int rc = CheckRoomFor(queue, m); rc != kStoreOk) return rc;
    if (int rc = InsertMessage(queue, m, remoteQueue, remoteQueueManager); rc != kStoreOk) return rc;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

QueueManagerStore::WalState QueueManagerStore::WalStamp() {
    struct stat st {};
    WalState wal;
#ifdef _WIN32
    // Not held open here: a file open in the C runtime is one SQLite could not delete.
    if (::stat(walPath_.c_str(), &st) != 0) return wal;
    wal.modified = static_cast<std::int64_t>(st.st_mtime);
#else
    // The log is removed only once no connection has the database open (this store's has), but a
    // file removed all the same is noticed (no links left) and the new one opened.
    if (walFile_ >= 0 && (::fstat(walFile_, &st) != 0 || st.st_nlink == 0)) {
        ::close(walFile_);
        walFile_ = -1;
    }
    if (walFile_ < 0) {
        walFile_ = ::open(walPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (walFile_ < 0 || ::fstat(walFile_, &st) != 0) return wal;
    }
    wal.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    wal.present = true;
    wal.size = static_cast<std::int64_t>(st.st_size);
    return wal;
}

int QueueManagerStore::CheckRoomFor(std::string_view queue, const StoredMessage& m, std::int64_t* maxLength,
                                    std::int64_t* room) {
    sql::Statement find =
        db_->Cached("SELECT maxmsgl, maxdepth, put_enabled FROM queues WHERE name = ?1 AND type = 'QLOCAL'");
    if (!find) return kStoreFailed;
    find.Bind(1, queue);
    if (find.Step() != SQLITE_ROW) return kNoSuchObject;
    if (find.Int(2) == 0) return kPutInhibited;
    if (static_cast<std::int64_t>(m.data.size()) > find.Int(0)) return kMessageTooBigForQueue;
    const std::int64_t maxDepth = find.Int(1);
    if (maxLength) *maxLength = find.Int(0);
    if (room) *room = maxDepth;
    // The puts of open units count as MQ counts them: this unit's and those other stores keep.
    std::int64_t pending = 0;
    pending += UnitCount(queue);
    auto others = PendingPutsOfOthers();
    if (auto it = others.find(queue); it != others.end()) pending += it->second;
    // Counting the queue costs a walk over all its messages: the span of its ids, read from the
    // index, bounds the depth and spares the count while the queue is far from full.
    sql::Statement bound = db_->Cached(
        "SELECT COALESCE((SELECT MAX(id) FROM messages WHERE queue = ?1) - (SELECT MIN(id) FROM messages "
        "WHERE queue = ?1) + 1, 0)");
    if (!bound) return kStoreFailed;
    bound.Bind(1, queue);
    if (bound.Step() != SQLITE_ROW) return kStoreFailed;
    std::int64_t used = bound.Int(0) + pending;
    if (used >= maxDepth) {
        sql::Statement depth = db_->Cached(
            "SELECT COUNT(*) FROM messages WHERE queue = ?1 AND get_unit IS NULL AND put_unit IS NULL");
        if (!depth) return kStoreFailed;
        depth.Bind(1, queue);
        if (depth.Step() != SQLITE_ROW) return kStoreFailed;
        used = depth.Int(0) + pending;
        if (used >= maxDepth) return kQueueFull;
    }
    if (room) *room = maxDepth - used;
    return kStoreOk;
}

namespace {

constexpr int kMessageColumns = 13;
constexpr const char* kInsertMessagesHead =
    "INSERT INTO messages (queue, data, msg_id, correl_id, format, persistence, put_date, put_time, "
    "remote_q, remote_qmgr, priority, expires_at, descriptor";
// A unit's commit writes its puts this many rows to a statement: one statement's work (its start, its
// end, the row counter of AUTOINCREMENT) for all of them.
constexpr std::size_t kRowsPerInsert = 32;

// The insert of 1 to kRowsPerInsert rows, made once; the address is what the statement cache keys on.
// `inUnit` rows also name their unit and owner (two more parameters after each row's message), so that
// no get sees them before the unit's commit.
const char* InsertRows(std::size_t rows, bool inUnit = false) {
    using Texts = std::array<std::string, kRowsPerInsert + 1>;
    auto make = [](bool marked) {
        Texts t;
        const int columns = kMessageColumns + (marked ? 2 : 0);
        for (std::size_t n = 1; n <= kRowsPerInsert; ++n) {
            std::string sql =
                std::string(kInsertMessagesHead) + (marked ? ", put_unit, owner) VALUES " : ") VALUES ");
            for (std::size_t row = 0; row < n; ++row) {
                sql += row ? ", (" : "(";
                for (int column = 1; column <= columns; ++column)
                    sql += (column > 1 ? ", ?" : "?") + std::to_string(row * columns + column);
                sql += ")";
            }
            t[n] = std::move(sql);
        }
        return t;
    };
    static const Texts plain = make(false), marked = make(true);
    return (inUnit ? marked : plain)[rows].c_str();
}

// Binds a message as the row whose first parameter is `first`. Nothing is copied: all of it must stay
// as it is until the statement is reset.
void BindMessage(sql::Statement& s, int first, std::string_view queue, const StoredMessage& m,
                 std::string_view remoteQueue, std::string_view remoteQueueManager) {
    s.BindInPlace(first, queue);
    s.BindBlobInPlace(first + 1, m.data);
    s.BindBlobInPlace(first + 2, IdBytes(m.msgId));
    s.BindBlobInPlace(first + 3, IdBytes(m.correlId));
    s.BindInPlace(first + 4, m.format);
    s.Bind(first + 5, std::int64_t{m.persistence});
    s.BindInPlace(first + 6, m.putDate);
    s.BindInPlace(first + 7, m.putTime);
    s.BindInPlace(first + 8, remoteQueue);
    s.BindInPlace(first + 9, remoteQueueManager);
    s.Bind(first + 10, std::int64_t{m.priority});
    s.Bind(first + 11, m.expiresAt);
    s.BindBlobInPlace(first + 12, m.descriptor);
}

}  // namespace

int QueueManagerStore::InsertMessage(std::string_view queue, const StoredMessage& m,
                                     std::string_view remoteQueue, std::string_view remoteQueueManager) {
    sql::Statement s = db_->Cached(InsertRows(1));
    if (!s) return kStoreFailed;
    BindMessage(s, 1, queue, m, remoteQueue, remoteQueueManager);
    return s.Step() == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::InsertPendingPuts(bool inUnit) {
    const int columns = kMessageColumns + (inUnit ? 2 : 0);
    for (std::size_t at = 0; at < pendingPuts_.size();) {
        const std::size_t rows = std::min(kRowsPerInsert, pendingPuts_.size() - at);
        sql::Statement s = db_->Cached(InsertRows(rows, inUnit));
        if (!s) return kStoreFailed;
        for (std::size_t row = 0; row < rows; ++row) {
            const PendingPut& p = pendingPuts_[at + row];
            const int first = static_cast<int>(row) * columns + 1;
            BindMessage(s, first, p.queue, p.message, p.remoteQueue, p.remoteQueueManager);
            if (inUnit) {
                s.BindInPlace(first + kMessageColumns, unit_);
                s.BindInPlace(first + kMessageColumns + 1, owner_);
            }
        }
        if (s.Step() != SQLITE_DONE) return kStoreFailed;
        at += rows;
    }
    return kStoreOk;
}

int QueueManagerStore::SpillPendingPuts() {
    {
        // Not flushed: the commit's flush covers these rows, and a crash before it drops them with
        // the unit (the recovery of a dead owner deletes them).
        UnitDurability durability(*db_, true);
        sql::WriteTransaction tx(*db_);
        if (!tx.Begun()) return kStoreFailed;
        if (int rc = CheckConnection(unitStartCount_); rc != kStoreOk) return rc;
        if (int rc = InsertPendingPuts(true); rc != kStoreOk) return rc;
        if (tx.Commit() != SQLITE_OK) return kStoreFailed;
    }
    pendingPuts_.clear();
    pendingBytes_ = 0;
    spilled_ = true;
    return kStoreOk;
}

namespace {

// Expired messages are discarded when a get comes across them, as in MQ.
int DropExpired(sql::Database& db, std::string_view queue, std::int64_t nowMs) {
    sql::Statement expired = db.Cached(
        "DELETE FROM messages INDEXED BY messages_expiring WHERE queue = ?1 AND expires_at > 0 AND "
        "expires_at <= ?2 AND put_unit IS NULL AND get_unit IS NULL");
    if (!expired) return kStoreFailed;
    expired.Bind(1, queue);
    expired.Bind(2, nowMs);
    return expired.Step() == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

// The stand-in has no channel agents: whoever empties a transmission queue plays the sending one.
int StampSenders(sql::Database& db, std::string_view queue, std::chrono::system_clock::time_point now) {
    sql::Statement stamp = db.Cached(
        "UPDATE channels SET last_msg_date = ?2, last_msg_time = ?3 WHERE xmitq = ?1 AND status = 3 "
        "AND chltype IN ('SDR', 'SVR') AND EXISTS (SELECT 1 FROM queues WHERE name = ?1 AND usage = "
        "'XMITQ')");
    if (!stamp) return kStoreFailed;
    stamp.Bind(1, queue);
    stamp.Bind(2, ChannelDate(now));
    stamp.Bind(3, ChannelTime(now));
    return stamp.Step() == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

// Removes message `id` for good in a durable transaction of its own; a get of it from `stampQueue`
// (when given) stamps that queue's senders in the same one. kStoreOk or kStoreFailed.
int RemoveForGood(sql::Database& db, std::int64_t id, std::string_view stampQueue = {},
                  std::chrono::system_clock::time_point now = {}) {
    sql::WriteTransaction tx(db);
    if (!tx.Begun()) return kStoreFailed;
    {
        sql::Statement remove = db.Cached("DELETE FROM messages WHERE id = ?1");
        if (!remove) return kStoreFailed;
        remove.Bind(1, id);
        if (remove.Step() != SQLITE_DONE) return kStoreFailed;
    }  // the statement is reset before the commit
    if (!stampQueue.empty() && StampSenders(db, stampQueue, now) != kStoreOk) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

// The columns after the id of the message selects below, into a message.
void ReadMessage(const sql::Statement& s, StoredMessage& out) {
    out.data = s.Blob(1);
    CopyId(s.Blob(2), out.msgId);
    CopyId(s.Blob(3), out.correlId);
    out.format = s.Text(4);
    out.persistence = static_cast<int>(s.Int(5));
    out.putDate = s.Text(6);
    out.putTime = s.Text(7);
    out.priority = static_cast<int>(s.Int(8));
    out.expiresAt = s.Int(9);
    out.descriptor = s.Blob(10);
    out.backoutCount = static_cast<int>(s.Int(11));
}

// The first chunk of a connection's first unit, the most a chunk grows to by doubling, and the bytes
// after which a chunk ends early: a unit that takes one message holds few others back, one that takes
// many reaches the database seldom, and memory stays small whatever the messages' size.
constexpr std::int64_t kFirstChunk = 8;
constexpr std::int64_t kLargestChunk = 256;
constexpr std::size_t kChunkBytes = 1 << 20;

bool Expired(const StoredMessage& m, std::int64_t nowMs) {
    return m.expiresAt > 0 && m.expiresAt <= nowMs;
}

}  // namespace

int QueueManagerStore::Get(std::int64_t startCount, std::string_view queue, const MessageMatch& match,
                           std::size_t maxLength, bool acceptTruncated, StoredMessage& out, bool inUnit) {
    if (inUnit && !InUnit()) return kStoreFailed;
    // What the unit holds is served from memory, also to a get outside the unit on this connection
    // (no other get can reach it); a unit's get by id that finds none there asks the database alone.
    for (;;) {
        int rc = GetHeld(startCount, queue, match, maxLength, acceptTruncated, out, inUnit);
        if (rc != kQueueEmpty) return rc;
        if (!inUnit || match.msgId || match.correlId) break;
        if ((rc = ClaimChunk(startCount, queue)) != kStoreOk) return rc;
        if (held_.empty()) return kQueueEmpty;
    }
    return GetOne(startCount, queue, match, maxLength, acceptTruncated, out, inUnit);
}

int QueueManagerStore::GetHeld(std::int64_t startCount, std::string_view queue, const MessageMatch& match,
                               std::size_t maxLength, bool acceptTruncated, StoredMessage& out, bool inUnit) {
    auto fits = [&](const HeldMessage& h) {
        return h.queue == queue && (!match.msgId || h.message.msgId == *match.msgId) &&
               (!match.correlId || h.message.correlId == *match.correlId);
    };
    // no longer held: no longer counted in the lock file either
    auto forget = [this](std::vector<HeldMessage>::iterator at) {
        UnitQueueCount& counts = CountsOf(at->queue);
        --counts.held;
        held_.erase(at);
        PublishCount(counts);
    };
    auto it = std::find_if(held_.begin(), held_.end(), fits);
    if (it == held_.end()) return kQueueEmpty;
    // Held while nobody else wrote to the database; after a write, the queue manager's end (which
    // backs every unit out) is looked for before anything held is handed out.
    WalState stamp = WalStamp();
    if (!stamp.present || stamp != heldStamp_) {
        sql::ReadTransaction read(*db_);
        if (!read.Begun()) return kStoreFailed;
        if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
        // an operator's GET(DISABLED) holds back what the unit took ahead too
        if (int rc = CheckGetAllowed(queue); rc != kStoreOk) return rc;
        heldStamp_ = std::move(stamp);
    }
    const std::int64_t now = EpochMs(Now());
    for (;;) {
        bool expired = Expired(it->message, now);
        if (!expired && !inUnit) break;
        if (!expired) {
            if (it->message.data.size() > maxLength && !acceptTruncated) {
                out = it->message;
                return kMessageTooLong;  // stays first, as it stays on the queue
            }
            if (NoteGiven(it->id) != kStoreOk) return kStoreFailed;
            out = std::move(it->message);
            forget(it);
            return kStoreOk;
        }
        // expired while held: removed as a get that comes across it removes it
        if (RemoveForGood(*db_, it->id) != kStoreOk) return kStoreFailed;
        forget(it);
        it = std::find_if(held_.begin(), held_.end(), fits);
        if (it == held_.end()) return kQueueEmpty;
    }
    // A get outside the unit takes a held message for good, in a durable transaction of its own.
    if (it->message.data.size() > maxLength && !acceptTruncated) {
        out = it->message;
        return kMessageTooLong;
    }
    if (RemoveForGood(*db_, it->id, queue, Now()) != kStoreOk) return kStoreFailed;
    out = std::move(it->message);
    forget(it);
    return kStoreOk;
}

int QueueManagerStore::ClaimChunk(std::int64_t startCount, std::string_view queue) {
    if (int rc = RecoverDeadUnits(); rc != kStoreOk) return rc;
    // A consumer tends to take as many in a unit as in the one before: its first chunk is that many
    // (a consumer of one message a unit holds back no other).
    if (nextChunk_ == 0)
        nextChunk_ = lastUnitGot_ == 0 ? static_cast<std::size_t>(kFirstChunk)
                                       : std::min(lastUnitGot_, static_cast<std::size_t>(kLargestChunk));
    std::vector<HeldMessage> chunk;
    {
        UnitDurability durability(*db_, true);
        sql::WriteTransaction tx(*db_);
        if (!tx.Begun()) return kStoreFailed;
        if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
        if (int rc = CheckGetAllowed(queue); rc != kStoreOk) return rc;
        if (DropExpired(*db_, queue, EpochMs(Now())) != kStoreOk) return kStoreFailed;
        {
            sql::Statement s = db_->Cached(
                "SELECT id, data, msg_id, correl_id, format, persistence, put_date, put_time, priority, "
                "expires_at, descriptor, backout_count FROM messages INDEXED BY messages_ready WHERE queue = "
                "?1 AND put_unit IS NULL AND get_unit IS NULL ORDER BY priority DESC, id LIMIT ?2");
            if (!s) return kStoreFailed;
            s.Bind(1, queue);
            s.Bind(2, static_cast<std::int64_t>(nextChunk_));
            std::size_t bytes = 0;
            int rc;
            while (bytes < kChunkBytes && (rc = s.Step()) == SQLITE_ROW) {
                HeldMessage& h = chunk.emplace_back();
                h.id = s.Int(0);
                h.queue = std::string(queue);
                ReadMessage(s, h.message);
                bytes += h.message.data.size();
            }
            if (bytes < kChunkBytes && rc != SQLITE_DONE) return kStoreFailed;
        }
        if (chunk.empty()) return kStoreOk;
        for (const HeldMessage& h : chunk) {
            sql::Statement take = db_->Cached("UPDATE messages SET get_unit = ?2, owner = ?3 WHERE id = ?1");
            if (!take) return kStoreFailed;
            take.Bind(1, h.id);
            take.Bind(2, unit_);
            take.Bind(3, owner_);
            if (take.Step() != SQLITE_DONE) return kStoreFailed;
        }
        if (StampSenders(*db_, queue, Now()) != kStoreOk) return kStoreFailed;
        if (tx.Commit() != SQLITE_OK) return kStoreFailed;
    }
    nextChunk_ = std::min(nextChunk_ * 2, static_cast<std::size_t>(kLargestChunk));
    UnitQueueCount& counts = CountsOf(queue);
    counts.held += static_cast<std::int64_t>(chunk.size());
    for (HeldMessage& h : chunk) held_.push_back(std::move(h));
    PublishCount(counts);
    // the look that makes them the unit's for as long as the write-ahead log stays as it is now
    WalState stamp = WalStamp();
    sql::ReadTransaction read(*db_);
    if (!read.Begun()) return kStoreFailed;
    if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
    heldStamp_ = std::move(stamp);
    return kStoreOk;
}

int QueueManagerStore::Browse(std::int64_t startCount, std::string_view queue, const MessageMatch& match,
                              bool first, BrowseCursor& cursor, std::size_t maxLength, bool acceptTruncated,
                              StoredMessage& out) {
    if (int rc = RecoverDeadUnits(); rc != kStoreOk) return rc;
    sql::ReadTransaction read(*db_);
    if (!read.Begun()) return kStoreFailed;
    if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
    if (int rc = CheckGetAllowed(queue); rc != kStoreOk) return rc;
    if (first) cursor = {};
    // Two seeks along the order of gets: what follows the cursor within its priority, then the lower
    // priorities (all of them before the cursor is placed).
    constexpr const char* kColumns =
        "SELECT id, data, msg_id, correl_id, format, persistence, put_date, put_time, priority, expires_at, "
        "descriptor, backout_count FROM messages INDEXED BY messages_ready WHERE queue = ?1 AND put_unit IS "
        "NULL AND get_unit IS NULL AND (?4 IS NULL OR msg_id = ?4) AND (?5 IS NULL OR correl_id = ?5) AND "
        "(expires_at = 0 OR expires_at > ?6) AND ";
    static const std::string kSamePriority =
        std::string(kColumns) + "priority = ?2 AND id > ?3 ORDER BY id LIMIT 1";
    static const std::string kLowerPriority =
        std::string(kColumns) + "priority < ?2 ORDER BY priority DESC, id LIMIT 1";
    const std::int64_t now = EpochMs(Now());
    std::int64_t id = 0;
    for (const std::string* sqlText : {&kSamePriority, &kLowerPriority}) {
        if (!cursor.placed && sqlText == &kSamePriority) continue;
        sql::Statement s = db_->Cached(sqlText->c_str());
        if (!s) return kStoreFailed;
        s.Bind(1, queue);
        s.Bind(2, cursor.placed ? std::int64_t{cursor.priority} : std::numeric_limits<std::int64_t>::max());
        s.Bind(3, cursor.id);
        if (match.msgId) s.BindBlob(4, IdBytes(*match.msgId));
        if (match.correlId) s.BindBlob(5, IdBytes(*match.correlId));
        s.Bind(6, now);
        int rc = s.Step();
        if (rc == SQLITE_DONE) continue;
        if (rc != SQLITE_ROW) return kStoreFailed;
        id = s.Int(0);
        ReadMessage(s, out);
        break;
    }
    if (id == 0) return kQueueEmpty;
    if (out.data.size() > maxLength && !acceptTruncated) return kMessageTooLong;
    cursor = {true, out.priority, id};
    return kStoreOk;
}

int QueueManagerStore::GetOne(std::int64_t startCount, std::string_view queue, const MessageMatch& match,
                              std::size_t maxLength, bool acceptTruncated, StoredMessage& out, bool inUnit) {
    if (int rc = RecoverDeadUnits(); rc != kStoreOk) return rc;
    UnitDurability durability(*db_, inUnit);
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
    if (int rc = CheckGetAllowed(queue); rc != kStoreOk) return rc;
    const std::int64_t now = EpochMs(Now());
    if (DropExpired(*db_, queue, now) != kStoreOk) return kStoreFailed;
    std::int64_t id = 0;
    {
        sql::Statement s = db_->Cached(
            "SELECT id, data, msg_id, correl_id, format, persistence, put_date, put_time, priority, "
            "expires_at, "
            "descriptor, backout_count FROM messages INDEXED BY messages_ready WHERE queue = ?1 AND "
            "put_unit IS NULL AND get_unit IS NULL AND (?2 IS NULL OR msg_id = ?2) AND (?3 IS NULL OR "
            "correl_id = ?3) ORDER BY priority DESC, id "
            "LIMIT 1");
        if (!s) return kStoreFailed;
        s.Bind(1, queue);
        if (match.msgId) s.BindBlob(2, IdBytes(*match.msgId));
        if (match.correlId) s.BindBlob(3, IdBytes(*match.correlId));
        int rc = s.Step();
        if (rc == SQLITE_DONE) return kQueueEmpty;
        if (rc != SQLITE_ROW) return kStoreFailed;
        id = s.Int(0);
        ReadMessage(s, out);
    }
    if (out.data.size() > maxLength && !acceptTruncated) {
        // The expired ones are gone all the same.
        return tx.Commit() == SQLITE_OK ? kMessageTooLong : kStoreFailed;
    }

    sql::Statement take = inUnit ? db_->Cached("UPDATE messages SET get_unit = ?2, owner = ?3 WHERE id = ?1")
                                 : db_->Cached("DELETE FROM messages WHERE id = ?1");
    if (!take) return kStoreFailed;
    take.Bind(1, id);
    if (inUnit) {
        take.Bind(2, unit_);
        take.Bind(3, owner_);
    }
    if (take.Step() != SQLITE_DONE) return kStoreFailed;
    if (StampSenders(*db_, queue, Now()) != kStoreOk) return kStoreFailed;
    // The message is handed over only once the delete is durable.
    if (tx.Commit() != SQLITE_OK) return kStoreFailed;
    return inUnit ? NoteGiven(id) : kStoreOk;
}

}  // namespace mqstandin
