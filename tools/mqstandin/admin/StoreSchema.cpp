#include <cstdint>

#include "Sqlite.h"
#include "StoreInternals.h"

namespace mqstandin {

const char* const kSchema = R"sql(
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
    maxdepth INTEGER NOT NULL DEFAULT 5000,
    descr TEXT NOT NULL DEFAULT '',
    put_enabled INTEGER NOT NULL DEFAULT 1,
    get_enabled INTEGER NOT NULL DEFAULT 1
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
CREATE INDEX messages_by_owner ON messages (owner) WHERE owner IS NOT NULL;
CREATE INDEX messages_ready ON messages (queue, priority DESC, id) WHERE put_unit IS NULL AND get_unit IS NULL;
CREATE INDEX messages_expiring ON messages (queue, expires_at) WHERE expires_at > 0;
PRAGMA user_version = 3;
)sql";

namespace {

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

// Gets and browses walk only the messages nobody's unit holds, in the order they are taken, and the
// look for expired messages walks only those that expire: with a unit holding many messages, a get
// that walked the order of all the queue's rows read every held one again (quadratic in the unit),
// and the look for expired ones read the whole queue at every chunk.
// A local queue's description and whether puts and gets are allowed, which operators alter.
constexpr const char* kUpgradeFrom2 = R"sql(
ALTER TABLE queues ADD COLUMN descr TEXT NOT NULL DEFAULT '';
ALTER TABLE queues ADD COLUMN put_enabled INTEGER NOT NULL DEFAULT 1;
ALTER TABLE queues ADD COLUMN get_enabled INTEGER NOT NULL DEFAULT 1;
DROP INDEX IF EXISTS messages_by_priority;
CREATE INDEX messages_ready ON messages (queue, priority DESC, id) WHERE put_unit IS NULL AND get_unit IS NULL;
CREATE INDEX messages_expiring ON messages (queue, expires_at) WHERE expires_at > 0;
PRAGMA user_version = 3;
)sql";

}  // namespace

int UpgradeSchema(sql::Database& db) {
    sql::Statement version = db.Cached("PRAGMA user_version");
    if (!version || version.Step() != SQLITE_ROW) return kStoreFailed;
    std::int64_t schema = version.Int(0);
    version = sql::Statement();
    if (schema == 1 || schema == 2) {
        sql::WriteTransaction tx(db);
        if (!tx.Begun()) return kStoreFailed;
        // Another process may have upgraded it while this one waited for the lock.
        sql::Statement again = db.Cached("PRAGMA user_version");
        if (!again || again.Step() != SQLITE_ROW) return kStoreFailed;
        schema = again.Int(0);
        again = sql::Statement();
        if (schema == 1 && db.Exec(kUpgradeFrom1) != SQLITE_OK) return kStoreFailed;
        if ((schema == 1 || schema == 2) && db.Exec(kUpgradeFrom2) != SQLITE_OK) return kStoreFailed;
        if (tx.Commit() != SQLITE_OK) return kStoreFailed;
    }
    return kStoreOk;
}

}  // namespace mqstandin
