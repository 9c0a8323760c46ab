/*
 * Keeps channel definitions and their status as rows of the channels table. Lookups turn a row
 * into a ChannelRecord, where an empty status (NULL in the table) means the channel is inactive.
 * Starting, stopping and setting a status open a write transaction first, then find the channel
 * and update it, so the state they judged by cannot change before the write. A return before the
 * commit rolls back what was done.
 */
#include <time.h>

#include <cstdio>

#include "Sqlite.h"
#include "mqstandin/MqApi.h"
#include "mqstandin/Names.h"
#include "mqstandin/QueueManagerStore.h"

namespace mqstandin {

namespace {

// Uses localtime_r, which fills the caller's own struct, so concurrent calls share no buffer.
std::tm LocalTm(std::chrono::system_clock::time_point t) {
    std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
}

// The statement must stand on a row, with its columns in the order that FindChannel and
// ListChannels select them; a change to either list must be matched here.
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

// tm_year counts from 1900 and tm_mon from 0, so 124 and 0 on the 5th give "2024-01-05".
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

// The lookup and the write share one transaction, so no other connection can add the name in
// between.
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
    // Both statements number their parameters alike, so one set of binds serves the update and the
    // insert.
    s.Bind(1, c.name);
    s.Bind(2, c.type);
    s.Bind(3, c.transmissionQueue);
    s.Bind(4, c.connectionName);
    if (s.Step() != SQLITE_DONE) return kStoreFailed;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

// Opens no transaction of its own, so inside a caller's transaction it reads that one's state.
// `out` is written only when the channel is found.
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

// The generic name is matched here, not in the SQL. After a failure part-way, `out` still holds
// the rows read so far.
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

// `sqlText` must be a literal, as the statement cache is keyed by its address. It takes the name
// as ?1 and, with `stamp`, the date as ?2 and the time as ?3. An update that matches no row also
// ends in SQLITE_DONE, so callers look the channel up first.
int QueueManagerStore::UpdateChannel(std::string_view name, const char* sqlText, bool stamp) {
    sql::Statement s = db_->Cached(sqlText);
    if (!s) return kStoreFailed;
    s.Bind(1, name);
    if (stamp) {
        // One instant serves both values, so the pair cannot straddle midnight.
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
        // An empty status also differs from MQCHS_STOPPED, so an inactive receiver is left as it
        // is, like a running one. Only a stopped one is changed, and it becomes inactive, not
        // running.
        if (c.status != MQCHS_STOPPED) return kStoreOk;
        rc = UpdateChannel(name, "UPDATE channels SET status = NULL WHERE name = ?1", false);
    } else {
        if (type == "SDR" || type == "SVR") {
            QueueDefinition q;
            int found = FindQueue(c.definition.transmissionQueue, q);
            // Translated so the caller can tell a missing transmission queue from a missing
            // channel.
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
    // Only an empty status is refused: a channel already stopped passes, and `toInactive` then
    // clears its status.
    if (!c.status) return kChannelNotActive;
    const char* sqlText = toInactive ? "UPDATE channels SET status = NULL WHERE name = ?1"
                                     : "UPDATE channels SET status = 6 WHERE name = ?1";
    if (int rc = UpdateChannel(name, sqlText, false); rc != kStoreOk) return rc;
    return tx.Commit() == SQLITE_OK ? kStoreOk : kStoreFailed;
}

// Writes nothing: it only tells whether the channel is inactive or stopped.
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
    // `c` was read before the update and still holds the old status, so the start is stamped only
    // on a change to running; setting running again keeps the first start time.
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

}  // namespace mqstandin
