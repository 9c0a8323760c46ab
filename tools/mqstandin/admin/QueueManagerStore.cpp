#include "mqstandin/QueueManagerStore.h"

#include <unistd.h>
#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Sqlite.h"
#include "StoreInternals.h"
#include "mqstandin/Names.h"

namespace mqstandin {
namespace {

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

}  // namespace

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
        case kPutInhibited:
            return "puts inhibited for the queue";
        case kGetInhibited:
            return "gets inhibited for the queue";
    }
    return "unknown result";
}

QueueManagerStore::QueueManagerStore(std::string name, std::string path, std::unique_ptr<sql::Database> db,
                                     TimeSource clock)
    : name_(std::move(name)), path_(std::move(path)), db_(std::move(db)), clock_(std::move(clock)) {
    walPath_ = path_ + "-wal";
}

QueueManagerStore::~QueueManagerStore() {
    BackoutUnit();
    if (walFile_ >= 0) ::close(walFile_);
    if (ownerLock_ >= 0) {
        // Nothing of this owner is left in the database: its lock file goes with it.
#ifdef _WIN32
        // The C runtime opens files without FILE_SHARE_DELETE, so Windows removes neither file while
        // it is open: closed first, or every connection would leave its files behind for each later
        // recovery to look through.
        if (givenFile_ >= 0) ::close(givenFile_);
        ::close(ownerLock_);
        ::unlink((path_ + ".units/" + owner_ + ".given").c_str());
        ::unlink((path_ + ".units/" + owner_ + ".opens").c_str());
        ::unlink((path_ + ".units/" + owner_ + ".lock").c_str());
#else
        if (lockMap_) ::munmap(lockMap_, kLockMapBytes);
        ::unlink((path_ + ".units/" + owner_ + ".given").c_str());
        ::unlink((path_ + ".units/" + owner_ + ".opens").c_str());
        ::unlink((path_ + ".units/" + owner_ + ".lock").c_str());
        if (givenFile_ >= 0) ::close(givenFile_);
        ::close(ownerLock_);
#endif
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
    if (int rc = UpgradeSchema(*db); rc != kStoreOk) return rc;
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

}  // namespace mqstandin
