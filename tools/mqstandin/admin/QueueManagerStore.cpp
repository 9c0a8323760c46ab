#include "mqstandin/QueueManagerStore.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <sys/locking.h>
#else
#include <sys/file.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "Sqlite.h"
#include "mqstandin/MqApi.h"
#include "mqstandin/Names.h"

namespace mqstandin {
namespace {

#ifdef _WIN32
// Not inherited by a program this process starts (as O_CLOEXEC on POSIX).
constexpr int kNoInherit = _O_NOINHERIT | _O_BINARY;
// An exclusive lock on the file's first byte, or -1 at once when another holds it (LockFile below
// the C runtime); the system gives it back when the holder's handle closes or the process ends.
int LockNow(int fd) {
    return ::_locking(fd, _LK_NBLCK, 1);
}
#else
constexpr int kNoInherit = O_CLOEXEC;
int LockNow(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB);
}
#endif

}  // namespace

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE qmgr (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    name TEXT NOT NULL,
    created TEXT NOT NULL,
    running INTEGER NOT NULL DEFAULT 0,
    command_server INTEGER NOT NULL DEFAULT 0,
    listener INTEGER NOT NULL DEFAULT 0,
    listener_port TEXT NOT NULL DEFAULT '',
    start_count INTEGER NOT NULL DEFAULT 0,
    started TEXT NOT NULL DEFAULT ''
);
CREATE TABLE queues (
    name TEXT PRIMARY KEY,
    type TEXT NOT NULL CHECK (type IN ('QLOCAL', 'QREMOTE')),
    usage TEXT NOT NULL DEFAULT 'NORMAL',
    rqmname TEXT NOT NULL DEFAULT '',
    rname TEXT NOT NULL DEFAULT '',
    xmitq TEXT NOT NULL DEFAULT '',
    maxmsgl INTEGER NOT NULL DEFAULT 4194304,
    maxdepth INTEGER NOT NULL DEFAULT 5000
);
CREATE TABLE channels (
    name TEXT PRIMARY KEY,
    chltype TEXT NOT NULL,
    xmitq TEXT NOT NULL DEFAULT '',
    conname TEXT NOT NULL DEFAULT '',
    status INTEGER,
    last_msg_date TEXT NOT NULL DEFAULT '',
    last_msg_time TEXT NOT NULL DEFAULT '',
    start_date TEXT NOT NULL DEFAULT '',
    start_time TEXT NOT NULL DEFAULT ''
);
CREATE TABLE messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    queue TEXT NOT NULL,
    data BLOB NOT NULL,
    msg_id BLOB NOT NULL,
    correl_id BLOB NOT NULL,
    format TEXT NOT NULL,
    persistence INTEGER NOT NULL,
    put_date TEXT NOT NULL,
    put_time TEXT NOT NULL,
    remote_q TEXT NOT NULL DEFAULT '',
    remote_qmgr TEXT NOT NULL DEFAULT '',
    priority INTEGER NOT NULL DEFAULT 0,
    expires_at INTEGER NOT NULL DEFAULT 0,
    descriptor BLOB NOT NULL DEFAULT x'',
    backout_count INTEGER NOT NULL DEFAULT 0,
    put_unit TEXT,
    get_unit TEXT,
    owner TEXT
);
CREATE INDEX messages_by_queue ON messages (queue, id);
CREATE INDEX messages_by_priority ON messages (queue, priority DESC, id);
CREATE INDEX messages_by_owner ON messages (owner) WHERE owner IS NOT NULL;
PRAGMA user_version = 2;
)sql";

// What a queue manager made before message descriptors and units of work without locks needs.
constexpr const char* kUpgradeFrom1 = R"sql(
ALTER TABLE queues ADD COLUMN maxmsgl INTEGER NOT NULL DEFAULT 4194304;
ALTER TABLE queues ADD COLUMN maxdepth INTEGER NOT NULL DEFAULT 5000;
ALTER TABLE messages ADD COLUMN priority INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN expires_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN descriptor BLOB NOT NULL DEFAULT x'';
ALTER TABLE messages ADD COLUMN backout_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN put_unit TEXT;
ALTER TABLE messages ADD COLUMN get_unit TEXT;
ALTER TABLE messages ADD COLUMN owner TEXT;
CREATE INDEX messages_by_priority ON messages (queue, priority DESC, id);
CREATE INDEX messages_by_owner ON messages (owner) WHERE owner IS NOT NULL;
PRAGMA user_version = 2;
)sql";

// Backing out: the unit's puts go, its gets come back with one more backout. ?1 is the unit, or
// with the _OWNER forms every unit of an owner; the _ALL forms back out every unit there is.
constexpr const char* kDropUnitPuts = "DELETE FROM messages WHERE put_unit = ?1";
constexpr const char* kReturnUnitGets =
    "UPDATE messages SET get_unit = NULL, owner = NULL, backout_count = backout_count + 1 WHERE get_unit = "
    "?1";
constexpr const char* kDropOwnerPuts = "DELETE FROM messages WHERE owner = ?1 AND put_unit IS NOT NULL";
constexpr const char* kReturnOwnerGets =
    "UPDATE messages SET get_unit = NULL, owner = NULL, backout_count = backout_count + 1 WHERE owner = ?1 "
    "AND "
    "get_unit IS NOT NULL";
constexpr const char* kBackoutAll =
    "DELETE FROM messages WHERE owner IS NOT NULL AND put_unit IS NOT NULL;"
    "UPDATE messages SET get_unit = NULL, owner = NULL, backout_count = backout_count + 1 WHERE get_unit IS "
    "NOT "
    "NULL;";

std::int64_t EpochMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

constexpr const char* kFileSuffix = ".qm";

// Names may hold '/' and '%', which a file name cannot or should not; both are escaped.
std::string EncodeFileName(std::string_view name) {
    std::string out;
    for (char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_';
        if (plain) {
            out += c;
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        }
    }
    return out;
}

std::string DecodeFileName(std::string_view file) {
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '%' && i + 2 < file.size() && std::isxdigit(static_cast<unsigned char>(file[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(file[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(file.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += file[i];
        }
    }
    return out;
}

std::tm LocalTm(std::chrono::system_clock::time_point t) {
    std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
}

std::string Stamp(std::chrono::system_clock::time_point t) {
    return ChannelDate(t) + " " + ChannelTime(t);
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

}  // namespace

std::string ChannelDate(std::chrono::system_clock::time_point t) {
    std::tm tm = LocalTm(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string ChannelTime(std::chrono::system_clock::time_point t) {
    std::tm tm = LocalTm(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

const char* StoreResultText(int result) {
    switch (result) {
        case kStoreOk:
            return "done";
        case kNoSuchQueueManager:
            return "queue manager does not exist";
        case kQueueManagerExists:
            return "queue manager already exists";
        case kQueueManagerNotRunning:
            return "queue manager not running";
        case kQueueManagerRunning:
            return "queue manager running";
        case kQueueManagerRestarted:
            return "queue manager ended since the connection was made";
        case kNoSuchObject:
            return "object not found";
        case kObjectExists:
            return "object already exists";
        case kObjectTypeConflict:
            return "an object of another type has that name";
        case kQueueEmpty:
            return "no message available";
        case kMessageTooLong:
            return "message longer than the buffer";
        case kChannelNotActive:
            return "channel not currently active";
        case kBadName:
            return "name not valid";
        case kStoreFailed:
            return "queue manager store failed";
        case kQueueFull:
            return "queue full";
        case kMessageTooBigForQueue:
            return "message longer than the queue's maximum message length";
        case kNoTransmissionQueue:
            return "transmission queue not defined";
        case kNotTransmissionQueue:
            return "transmission queue not a local queue of USAGE(XMITQ)";
        case kChannelInUse:
            return "channel in use";
    }
    return "unknown result";
}

QueueManagerStore::QueueManagerStore(std::string name, std::string path, std::unique_ptr<sql::Database> db,
                                     TimeSource clock)
    : name_(std::move(name)), path_(std::move(path)), db_(std::move(db)), clock_(std::move(clock)) {}

QueueManagerStore::~QueueManagerStore() {
    BackoutUnit();
    if (ownerLock_ >= 0) {
        // Nothing of this owner is left in the database: its lock file goes with it.
        ::unlink((path_ + ".units/" + owner_ + ".lock").c_str());
        ::close(ownerLock_);
    }
}

std::chrono::system_clock::time_point QueueManagerStore::Now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

std::string QueueManagerStore::LastError() const {
    return db_->LastError();
}

std::string QueueManagerStore::FilePath(const std::string& dataDir, std::string_view name) {
    return dataDir + "/" + EncodeFileName(name) + kFileSuffix;
}

int QueueManagerStore::Create(const std::string& dataDir, std::string_view name) {
    if (!IsValidObjectName(name, kQueueManagerNameMax)) return kBadName;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    sql::Database db;
    if (db.Open(FilePath(dataDir, name), true) != SQLITE_OK) return kStoreFailed;
    if (db.Exec("PRAGMA journal_mode=WAL") != SQLITE_OK) return kStoreFailed;
    sql::WriteTransaction tx(db);
    if (!tx.Begun()) return kStoreFailed;
    // Checked inside the write lock, so two crtmqm at once cannot both create it.
    sql::Statement exists = db.Cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'qmgr'");
    if (!exists) return kStoreFailed;
    if (exists.Step() == SQLITE_ROW) return kQueueManagerExists;
    if (db.Exec(kSchema) != SQLITE_OK) return kStoreFailed;
    sql::Statement insert = db.Cached("INSERT INTO qmgr (id, name, created) VALUES (1, ?1, ?2)");
    if (!insert) return kStoreFailed;
    insert.Bind(1, name);
    insert.Bind(2, Stamp(std::chrono::system_clock::now()));
    if (insert.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::Open(const std::string& dataDir, std::string_view name,
                            std::unique_ptr<QueueManagerStore>& out, TimeSource clock) {
    if (!IsValidObjectName(name, kQueueManagerNameMax)) return kBadName;
    std::string path = FilePath(dataDir, name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return kNoSuchQueueManager;
    auto db = std::make_unique<sql::Database>();
    if (db->Open(path, false) != SQLITE_OK) return kStoreFailed;
    // WAL keeps readers and the one writer apart; FULL makes a committed put survive a power cut.
    if (db->Exec("PRAGMA synchronous=FULL") != SQLITE_OK) return kStoreFailed;
    sql::Statement check = db->Cached("SELECT name FROM qmgr WHERE id = 1");
    // A file without the table is what a crtmqm that died half-way leaves: no queue manager yet.
    if (!check)
        return db->LastError().find("no such table") != std::string::npos ? kNoSuchQueueManager
                                                                          : kStoreFailed;
    if (check.Step() != SQLITE_ROW) return kNoSuchQueueManager;
    check = sql::Statement();
    sql::Statement version = db->Cached("PRAGMA user_version");
    if (!version || version.Step() != SQLITE_ROW) return kStoreFailed;
    std::int64_t schema = version.Int(0);
    version = sql::Statement();
    if (schema == 1) {
        sql::WriteTransaction tx(*db);
        if (!tx.Begun()) return kStoreFailed;
        // Another process may have upgraded it while this one waited for the lock.
        sql::Statement again = db->Cached("PRAGMA user_version");
        if (!again || again.Step() != SQLITE_ROW) return kStoreFailed;
        bool upgrade = again.Int(0) == 1;
        again = sql::Statement();
        if (upgrade && db->Exec(kUpgradeFrom1) != SQLITE_OK) return kStoreFailed;
        if (tx.Commit() != SQLITE_OK) return kStoreFailed;
    }
    // Every get first drops the queue's expired messages: without this index that is a walk over the
    // whole queue for each message taken. Made here, so a queue manager created before it gets it too.
    // The same for the end of a unit, which finds the unit's messages by its name.
    if (db->Exec("CREATE INDEX IF NOT EXISTS messages_by_expiry ON messages (queue, expires_at) WHERE "
                 "expires_at > 0; "
                 "CREATE INDEX IF NOT EXISTS messages_by_get_unit ON messages (get_unit) WHERE get_unit IS "
                 "NOT NULL; "
                 "CREATE INDEX IF NOT EXISTS messages_by_put_unit ON messages (put_unit) WHERE put_unit IS "
                 "NOT NULL") != SQLITE_OK)
        return kStoreFailed;
    out.reset(new QueueManagerStore(std::string(name), path, std::move(db), std::move(clock)));
    return kStoreOk;
}

int QueueManagerStore::Delete(const std::string& dataDir, std::string_view name) {
    {
        std::unique_ptr<QueueManagerStore> store;
        int rc = Open(dataDir, name, store);
        if (rc != kStoreOk) return rc;
        QueueManagerState state;
        if ((rc = store->ReadState(state)) != kStoreOk) return rc;
        if (state.running) return kQueueManagerRunning;
    }
    std::string path = FilePath(dataDir, name);
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
    if (!std::filesystem::remove(path, ec) || ec) return kStoreFailed;
    return kStoreOk;
}

std::vector<std::string> QueueManagerStore::List(const std::string& dataDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dataDir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string file = it->path().filename().string();
        std::string_view suffix = kFileSuffix;
        if (file.size() > suffix.size() &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(DecodeFileName(file.substr(0, file.size() - suffix.size())));
    }
    std::sort(names.begin(), names.end());
    return names;
}

int QueueManagerStore::ReadState(QueueManagerState& out) {
    sql::Statement s = db_->Cached(
        "SELECT name, running, command_server, listener, listener_port, start_count, created, started "
        "FROM qmgr WHERE id = 1");
    if (!s || s.Step() != SQLITE_ROW) return kStoreFailed;
    out.name = s.Text(0);
    out.running = s.Int(1) != 0;
    out.commandServer = s.Int(2) != 0;
    out.listener = s.Int(3) != 0;
    out.listenerPort = s.Text(4);
    out.startCount = s.Int(5);
    out.created = s.Text(6);
    out.started = s.Text(7);
    return kStoreOk;
}

int QueueManagerStore::Start() {
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    QueueManagerState state;
    if (ReadState(state) != kStoreOk) return kStoreFailed;
    if (state.running) return kQueueManagerRunning;
    // Units of work still open from before (a queue manager that was not ended) are backed out.
    if (db_->Exec(kBackoutAll) != SQLITE_OK) return kStoreFailed;
    sql::Statement s = db_->Cached(
        "UPDATE qmgr SET running = 1, command_server = 1, start_count = start_count + 1, started = ?1 WHERE "
        "id = 1");
    if (!s) return kStoreFailed;
    s.Bind(1, Stamp(Now()));
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::End() {
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    QueueManagerState state;
    if (ReadState(state) != kStoreOk) return kStoreFailed;
    if (!state.running) return kQueueManagerNotRunning;
    if (db_->Exec("UPDATE qmgr SET running = 0, command_server = 0 WHERE id = 1") != SQLITE_OK)
        return kStoreFailed;
    // As MQ does when it ends, every unit of work still open is backed out.
    if (db_->Exec(kBackoutAll) != SQLITE_OK) return kStoreFailed;
    // As in MQ, a stopped channel stays stopped over a restart; the others have no status afterwards.
    if (db_->Exec("UPDATE channels SET status = NULL WHERE status IS NOT NULL AND status <> 6") != SQLITE_OK)
        return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::SetCommandServer(bool on) {
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    QueueManagerState state;
    if (ReadState(state) != kStoreOk) return kStoreFailed;
    if (on && !state.running) return kQueueManagerNotRunning;
    sql::Statement s = db_->Cached("UPDATE qmgr SET command_server = ?1 WHERE id = 1");
    if (!s) return kStoreFailed;
    s.Bind(1, std::int64_t{on ? 1 : 0});
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::SetListener(bool on, std::string_view port) {
    sql::Statement s = db_->Cached("UPDATE qmgr SET listener = ?1, listener_port = ?2 WHERE id = 1");
    if (!s) return kStoreFailed;
    s.Bind(1, std::int64_t{on ? 1 : 0});
    s.Bind(2, on ? port : std::string_view{});
    return s.Step() == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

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
        "INSERT OR REPLACE INTO queues (name, type, usage, rqmname, rname, xmitq, maxmsgl, maxdepth) VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!s) return kStoreFailed;
    s.Bind(1, q.name);
    s.Bind(2, std::string_view(type));
    s.Bind(3, q.type == QueueType::Local ? std::string_view(q.usage) : std::string_view("NORMAL"));
    s.Bind(4, q.remoteQueueManager);
    s.Bind(5, q.remoteQueue);
    s.Bind(6, q.transmissionQueue);
    s.Bind(7, q.maxMessageLength);
    s.Bind(8, q.maxDepth);
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

namespace {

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
    return q;
}

ChannelRecord ReadChannel(const sql::Statement& s) {
    ChannelRecord c;
    c.definition.name = s.Text(0);
    c.definition.type = s.Text(1);
    c.definition.transmissionQueue = s.Text(2);
    c.definition.connectionName = s.Text(3);
    if (!s.IsNull(4)) c.status = static_cast<int>(s.Int(4));
    c.lastMsgDate = s.Text(5);
    c.lastMsgTime = s.Text(6);
    c.startDate = s.Text(7);
    c.startTime = s.Text(8);
    return c;
}

}  // namespace

int QueueManagerStore::FindQueue(std::string_view name, QueueDefinition& out) {
    sql::Statement s = db_->Cached(
        "SELECT name, type, usage, rqmname, rname, xmitq, maxmsgl, maxdepth FROM queues WHERE name = ?1");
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
    sql::Statement s = db_->Cached(
        "SELECT name, type, usage, rqmname, rname, xmitq, maxmsgl, maxdepth FROM queues ORDER BY name");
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
        "NULL) "
        "FROM queues q WHERE q.type = 'QLOCAL' ORDER BY q.name");
    if (!s) return kStoreFailed;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) out.push_back({s.Text(0), s.Text(1), s.Int(2)});
    return rc == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::DefineChannel(const ChannelDefinition& c, bool replace) {
    if (!IsValidObjectName(c.name, kChannelNameMax)) return kBadName;
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    sql::Statement find = db_->Cached("SELECT 1 FROM channels WHERE name = ?1");
    if (!find) return kStoreFailed;
    find.Bind(1, c.name);
    bool exists = find.Step() == SQLITE_ROW;
    if (exists && !replace) return kObjectExists;
    // Replacing a definition keeps the channel's status, as MQ does.
    sql::Statement s =
        exists ? db_->Cached("UPDATE channels SET chltype = ?2, xmitq = ?3, conname = ?4 WHERE name = ?1")
               : db_->Cached("INSERT INTO channels (name, chltype, xmitq, conname) VALUES (?1, ?2, ?3, ?4)");
    if (!s) return kStoreFailed;
    s.Bind(1, c.name);
    s.Bind(2, c.type);
    s.Bind(3, c.transmissionQueue);
    s.Bind(4, c.connectionName);
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::FindChannel(std::string_view name, ChannelRecord& out) {
    sql::Statement s = db_->Cached(
        "SELECT name, chltype, xmitq, conname, status, last_msg_date, last_msg_time, start_date, start_time "
        "FROM channels WHERE name = ?1");
    if (!s) return kStoreFailed;
    s.Bind(1, name);
    int rc = s.Step();
    if (rc == SQLITE_DONE) return kNoSuchObject;
    if (rc != SQLITE_ROW) return kStoreFailed;
    out = ReadChannel(s);
    return kStoreOk;
}

int QueueManagerStore::ListChannels(std::string_view generic, std::vector<ChannelRecord>& out) {
    out.clear();
    sql::Statement s = db_->Cached(
        "SELECT name, chltype, xmitq, conname, status, last_msg_date, last_msg_time, start_date, start_time "
        "FROM channels ORDER BY name");
    if (!s) return kStoreFailed;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW)
        if (MatchesGeneric(generic, s.Text(0))) out.push_back(ReadChannel(s));
    return rc == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::UpdateChannel(std::string_view name, const char* sqlText, bool stamp) {
    sql::Statement s = db_->Cached(sqlText);
    if (!s) return kStoreFailed;
    s.Bind(1, name);
    if (stamp) {
        auto now = Now();
        s.Bind(2, ChannelDate(now));
        s.Bind(3, ChannelTime(now));
    }
    return s.Step() == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::StartChannel(std::string_view name) {
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    ChannelRecord c;
    if (int rc = FindChannel(name, c); rc != kStoreOk) return rc;
    const std::string& type = c.definition.type;
    int rc;
    if (type == "RCVR") {
        if (c.status != MQCHS_STOPPED) return kStoreOk;
        rc = UpdateChannel(name, "UPDATE channels SET status = NULL WHERE name = ?1", false);
    } else {
        if (type == "SDR" || type == "SVR") {
            QueueDefinition q;
            int found = FindQueue(c.definition.transmissionQueue, q);
            if (found == kNoSuchObject) return kNoTransmissionQueue;
            if (found != kStoreOk) return found;
            if (q.type != QueueType::Local || q.usage != "XMITQ") return kNotTransmissionQueue;
        }
        rc = UpdateChannel(
            name, "UPDATE channels SET status = 3, start_date = ?2, start_time = ?3 WHERE name = ?1", true);
    }
    if (rc != kStoreOk) return rc;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::StopChannel(std::string_view name, bool toInactive) {
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    ChannelRecord c;
    if (int rc = FindChannel(name, c); rc != kStoreOk) return rc;
    if (!c.status) return kChannelNotActive;
    const char* sqlText = toInactive ? "UPDATE channels SET status = NULL WHERE name = ?1"
                                     : "UPDATE channels SET status = 6 WHERE name = ?1";
    if (int rc = UpdateChannel(name, sqlText, false); rc != kStoreOk) return rc;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::ResetChannel(std::string_view name) {
    ChannelRecord c;
    if (int rc = FindChannel(name, c); rc != kStoreOk) return rc;
    return c.status && *c.status != MQCHS_STOPPED ? kChannelInUse : kStoreOk;
}

int QueueManagerStore::SetChannelStatus(std::string_view name, std::optional<int> status,
                                        bool stampLastMessage) {
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    ChannelRecord c;
    if (int rc = FindChannel(name, c); rc != kStoreOk) return rc;
    sql::Statement s = db_->Cached("UPDATE channels SET status = ?2 WHERE name = ?1");
    if (!s) return kStoreFailed;
    s.Bind(1, name);
    if (status)
        s.Bind(2, std::int64_t{*status});
    else
        s.BindNull(2);
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    if (status == MQCHS_RUNNING && c.status != MQCHS_RUNNING) {
        int rc =
            UpdateChannel(name, "UPDATE channels SET start_date = ?2, start_time = ?3 WHERE name = ?1", true);
        if (rc != kStoreOk) return rc;
    }
    if (stampLastMessage) {
        int rc = UpdateChannel(
            name, "UPDATE channels SET last_msg_date = ?2, last_msg_time = ?3 WHERE name = ?1", true);
        if (rc != kStoreOk) return rc;
    }
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

bool QueueManagerStore::InUnit() const {
    return !unit_.empty();
}

int QueueManagerStore::BecomeOwner() {
    if (ownerLock_ >= 0) return kStoreOk;
    std::string dir = path_ + ".units";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::random_device random;
    char id[48];
    std::snprintf(id, sizeof id, "%ld-%08x%08x", static_cast<long>(::getpid()), random(), random());
    std::string file = dir + "/" + id + ".lock";
    // Close-on-exec: a program this process starts must not keep the owner alive after it ends.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | kNoInherit, 0600);
    if (fd < 0) return kStoreFailed;
    if (LockNow(fd) != 0) {
        ::close(fd);
        return kStoreFailed;
    }
    owner_ = id;
    ownerLock_ = fd;
    return kStoreOk;
}

int QueueManagerStore::RecoverDeadUnits() {
    std::vector<std::string> owners;
    {
        sql::Statement s =
            db_->Cached("SELECT DISTINCT owner FROM messages WHERE owner IS NOT NULL AND owner <> ?1");
        if (!s) return kStoreFailed;
        s.Bind(1, owner_);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) owners.push_back(s.Text(0));
        if (rc != SQLITE_DONE) return kStoreFailed;
    }
    for (const std::string& owner : owners) {
        std::string file = path_ + ".units/" + owner + ".lock";
        int fd = ::open(file.c_str(), O_RDWR | kNoInherit);
        // A live owner holds its lock; a file that is gone or can be locked belongs to no one.
        bool dead = fd < 0 || LockNow(fd) == 0;
        if (dead) {
            sql::WriteTransaction tx(*db_);
            if (!tx.Begun()) {
                if (fd >= 0) ::close(fd);
                return kStoreFailed;
            }
            int rc = kStoreOk;
            for (const char* sqlText : {kDropOwnerPuts, kReturnOwnerGets}) {
                sql::Statement s = db_->Cached(sqlText);
                if (!s) return kStoreFailed;
                s.Bind(1, owner);
                if (s.Step() != SQLITE_DONE) rc = kStoreFailed;
            }
            if (rc != kStoreOk || tx.Commit() != SQLITE_OK) {
                if (fd >= 0) ::close(fd);
                return kStoreFailed;
            }
            ::unlink(file.c_str());
        }
        if (fd >= 0) ::close(fd);
    }
    return kStoreOk;
}

int QueueManagerStore::BeginUnit() {
    if (InUnit()) return kStoreOk;
    if (int rc = BecomeOwner(); rc != kStoreOk) return rc;
    unit_ = owner_ + ":" + std::to_string(++units_);
    return kStoreOk;
}

namespace {

// A put or get within a unit of work need not reach the disk by itself, as in MQ, where only the
// commit forces the log: its transaction is written with synchronous=NORMAL (WAL: no flush at its
// commit, none lost but the last ones at a power cut, never a corrupt file), and the unit's commit,
// written with FULL, flushes the log up to its end and with it every put and get of the unit. One
// lost before that was not committed and counts as backed out.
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

// Runs two statements on one unit in one transaction.
int EndUnit(sql::Database& db, const std::string& unit, const char* first, const char* second) {
    sql::WriteTransaction tx(db);
    if (!tx.Begun()) return kStoreFailed;
    for (const char* sqlText : {first, second}) {
        sql::Statement s = db.Cached(sqlText);
        if (!s) return kStoreFailed;
        s.Bind(1, unit);
        if (s.Step() != SQLITE_DONE) return kStoreFailed;
    }
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

constexpr const char* kRemoveUnitGets = "DELETE FROM messages WHERE get_unit = ?1";
constexpr const char* kReleaseUnitPuts =
    "UPDATE messages SET put_unit = NULL, owner = NULL WHERE put_unit = ?1";

}  // namespace

int QueueManagerStore::CommitUnit() {
    if (!InUnit()) return kStoreOk;
    if (EndUnit(*db_, unit_, kRemoveUnitGets, kReleaseUnitPuts) == kStoreOk) {
        unit_.clear();
        return kStoreOk;
    }
    BackoutUnit();
    return kStoreFailed;
}

int QueueManagerStore::BackoutUnit() {
    if (!InUnit()) return kStoreOk;
    int rc = EndUnit(*db_, unit_, kDropUnitPuts, kReturnUnitGets);
    // A unit that cannot be backed out now is left to the recovery of a dead owner's units.
    unit_.clear();
    return rc;
}

int QueueManagerStore::CheckConnection(std::int64_t startCount) {
    sql::Statement s = db_->Cached("SELECT running, start_count FROM qmgr WHERE id = 1");
    if (!s || s.Step() != SQLITE_ROW) return kStoreFailed;
    return s.Int(0) != 0 && s.Int(1) == startCount ? kStoreOk : kQueueManagerRestarted;
}

int QueueManagerStore::Put(std::int64_t startCount, std::string_view queue, StoredMessage& m,
                           std::string_view remoteQueue, std::string_view remoteQueueManager, bool newMsgId,
                           bool inUnit) {
    if (inUnit && !InUnit()) return kStoreFailed;
    auto now = Now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    int hundredths = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 / 10);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec, hundredths);
    // A putter that sets the whole context (MQPMO_SET_ALL_CONTEXT) gives its own date and time.
    if (m.putDate.empty()) m.putDate = date;
    if (m.putTime.empty()) m.putTime = time;
    if (newMsgId || IsZero(m.msgId)) m.msgId = NewMessageId(name_);

    UnitDurability durability(*db_, inUnit);
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
    {
        sql::Statement find =
            db_->Cached("SELECT maxmsgl, maxdepth FROM queues WHERE name = ?1 AND type = 'QLOCAL'");
        if (!find) return kStoreFailed;
        find.Bind(1, queue);
        if (find.Step() != SQLITE_ROW) return kNoSuchObject;
        if (static_cast<std::int64_t>(m.data.size()) > find.Int(0)) return kMessageTooBigForQueue;
        std::int64_t maxDepth = find.Int(1);
        // Counting the queue costs a walk over all its messages: the span of its ids, read from the
        // index, bounds the depth and spares the count while the queue is far from full.
        sql::Statement bound = db_->Cached(
            "SELECT COALESCE((SELECT MAX(id) FROM messages WHERE queue = ?1) - (SELECT MIN(id) FROM messages "
            "WHERE queue = ?1) + 1, 0)");
        if (!bound) return kStoreFailed;
        bound.Bind(1, queue);
        if (bound.Step() != SQLITE_ROW) return kStoreFailed;
        if (bound.Int(0) >= maxDepth) {
            sql::Statement depth =
                db_->Cached("SELECT COUNT(*) FROM messages WHERE queue = ?1 AND get_unit IS NULL");
            if (!depth) return kStoreFailed;
            depth.Bind(1, queue);
            if (depth.Step() != SQLITE_ROW) return kStoreFailed;
            if (depth.Int(0) >= maxDepth) return kQueueFull;
        }
    }
    sql::Statement s = db_->Cached(
        "INSERT INTO messages (queue, data, msg_id, correl_id, format, persistence, put_date, put_time, "
        "remote_q, remote_qmgr, priority, expires_at, descriptor, put_unit, owner) VALUES (?1, ?2, ?3, ?4, "
        "?5, "
        "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    if (!s) return kStoreFailed;
    s.Bind(1, queue);
    s.BindBlob(2, m.data);
    s.BindBlob(3, IdBytes(m.msgId));
    s.BindBlob(4, IdBytes(m.correlId));
    s.Bind(5, m.format);
    s.Bind(6, std::int64_t{m.persistence});
    s.Bind(7, m.putDate);
    s.Bind(8, m.putTime);
    s.Bind(9, remoteQueue);
    s.Bind(10, remoteQueueManager);
    s.Bind(11, std::int64_t{m.priority});
    s.Bind(12, m.expiresAt);
    s.BindBlob(13, m.descriptor);
    if (inUnit) {
        s.Bind(14, unit_);
        s.Bind(15, owner_);
    }
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::Get(std::int64_t startCount, std::string_view queue, const MessageMatch& match,
                           std::size_t maxLength, bool acceptTruncated, StoredMessage& out, bool inUnit) {
    if (inUnit && !InUnit()) return kStoreFailed;
    if (int rc = RecoverDeadUnits(); rc != kStoreOk) return rc;
    UnitDurability durability(*db_, inUnit);
    sql::WriteTransaction tx(*db_);
    if (!tx.Begun()) return kStoreFailed;
    if (int rc = CheckConnection(startCount); rc != kStoreOk) return rc;
    const std::int64_t now = EpochMs(Now());
    {
        // Expired messages are discarded when a get comes across them, as in MQ.
        sql::Statement expired = db_->Cached(
            "DELETE FROM messages WHERE queue = ?1 AND expires_at > 0 AND expires_at <= ?2 AND put_unit IS "
            "NULL "
            "AND get_unit IS NULL");
        if (!expired) return kStoreFailed;
        expired.Bind(1, queue);
        expired.Bind(2, now);
        if (expired.Step() != SQLITE_DONE) return kStoreFailed;
    }
    std::int64_t id = 0;
    {
        sql::Statement s = db_->Cached(
            "SELECT id, data, msg_id, correl_id, format, persistence, put_date, put_time, priority, "
            "expires_at, "
            "descriptor, backout_count FROM messages WHERE queue = ?1 AND put_unit IS NULL AND get_unit IS "
            "NULL "
            "AND (?2 IS NULL OR msg_id = ?2) AND (?3 IS NULL OR correl_id = ?3) ORDER BY priority DESC, id "
            "LIMIT 1");
        if (!s) return kStoreFailed;
        s.Bind(1, queue);
        if (match.msgId) s.BindBlob(2, IdBytes(*match.msgId));
        if (match.correlId) s.BindBlob(3, IdBytes(*match.correlId));
        int rc = s.Step();
        if (rc == SQLITE_DONE) return kQueueEmpty;
        if (rc != SQLITE_ROW) return kStoreFailed;
        id = s.Int(0);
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
    // The stand-in has no channel agents: whoever empties a transmission queue plays the sending one.
    sql::Statement stamp = db_->Cached(
        "UPDATE channels SET last_msg_date = ?2, last_msg_time = ?3 WHERE xmitq = ?1 AND status = 3 "
        "AND chltype IN ('SDR', 'SVR') AND EXISTS (SELECT 1 FROM queues WHERE name = ?1 AND usage = "
        "'XMITQ')");
    if (!stamp) return kStoreFailed;
    auto stampTime = Now();
    stamp.Bind(1, queue);
    stamp.Bind(2, ChannelDate(stampTime));
    stamp.Bind(3, ChannelTime(stampTime));
    if (stamp.Step() != SQLITE_DONE) return kStoreFailed;
    // The message is handed over only once the delete is durable.
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

}  // namespace mqstandin
