#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <sys/locking.h>
#else
#include <sys/file.h>
#endif

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "Sqlite.h"
#include "StoreInternals.h"
#include "mqstandin/QueueManagerStore.h"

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

// Backing out: the unit's puts go, its gets come back with one more backout. ?1 is the unit, or
// with the _OWNER forms every unit of an owner; the _ALL forms back out every unit there is.
const char* const kBackoutAll =
    "DELETE FROM messages WHERE owner IS NOT NULL AND put_unit IS NOT NULL;"
    "UPDATE messages SET get_unit = NULL, owner = NULL, backout_count = backout_count + 1 WHERE get_unit IS "
    "NOT "
    "NULL;";

namespace {

constexpr const char* kDropUnitPuts = "DELETE FROM messages WHERE put_unit = ?1";
constexpr const char* kReturnUnitGets =
    "UPDATE messages SET get_unit = NULL, owner = NULL, backout_count = backout_count + 1 WHERE get_unit = "
    "?1";
constexpr const char* kDropOwnerPuts = "DELETE FROM messages WHERE owner = ?1 AND put_unit IS NOT NULL";
constexpr const char* kReturnOwnerGets =
    "UPDATE messages SET get_unit = NULL, owner = NULL, backout_count = backout_count + 1 WHERE owner = ?1 "
    "AND "
    "get_unit IS NOT NULL";

}  // namespace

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

}  // namespace mqstandin
