/*
 * Keeps the queue manager's run state in the single qmgr row with id 1, so that it is shared
 * through the database rather than held in memory. The operations that depend on the current state
 * read it inside a write transaction, which stops another process from changing it between the
 * check and the update. A return before Commit rolls everything back. Start raises a counter that
 * CheckConnection later uses to recognise connections from an earlier run.
 */
#include <cstdint>

#include "Sqlite.h"
#include "StoreInternals.h"
#include "mqstandin/QueueManagerStore.h"

namespace mqstandin {

// The columns are read by position, so the order in the SELECT and the indexes below must change
// together. A missing row counts as a store failure.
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

// The backout and the new running state commit together, so no one sees a running queue manager
// with old units still open. The listener columns are left as they were.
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

// Clearing the flags, backing out the units and resetting the channels form one transaction: if
// one step fails, the queue manager stays marked as running.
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
    // Switching off is allowed in either state; only switching on needs a running queue manager.
    if (on && !state.running) return kQueueManagerNotRunning;
    sql::Statement s = db_->Cached("UPDATE qmgr SET command_server = ?1 WHERE id = 1");
    if (!s) return kStoreFailed;
    s.Bind(1, std::int64_t{on ? 1 : 0});
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

// A single UPDATE is atomic by itself, so no transaction is opened, and the running state is not
// consulted. Switching off stores an empty port.
int QueueManagerStore::SetListener(bool on, std::string_view port) {
    sql::Statement s = db_->Cached("UPDATE qmgr SET listener = ?1, listener_port = ?2 WHERE id = 1");
    if (!s) return kStoreFailed;
    s.Bind(1, std::int64_t{on ? 1 : 0});
    s.Bind(2, on ? port : std::string_view{});
    return s.Step() == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

// The count must match as well as the running flag: a connection made at count 3 is refused after
// an end and a start, because the count is then 4 although the queue manager runs again.
int QueueManagerStore::CheckConnection(std::int64_t startCount) {
    sql::Statement s = db_->Cached("SELECT running, start_count FROM qmgr WHERE id = 1");
    if (!s || s.Step() != SQLITE_ROW) return kStoreFailed;
    return s.Int(0) != 0 && s.Int(1) == startCount ? kStoreOk : kQueueManagerRestarted;
}

}  // namespace mqstandin
