#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <sys/locking.h>
#else
#include <sys/file.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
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
// What a lock file holds from its second byte on (the first is the one Windows locks, which no other
// process may read): one line "<count> <queue>" per queue with puts waiting in the owner's open unit
// or messages it holds and has not handed out: what the depth counts beside the queue's rows.
int WriteAt(int fd, const char* data, std::size_t size, std::size_t offset) {
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
    return ::_write(fd, data, static_cast<unsigned>(size)) == static_cast<int>(size) ? 0 : -1;
}
int CutTo(int fd, std::size_t length) {
    return ::_chsize_s(fd, static_cast<long long>(length));
}
bool WriteAll(int fd, const unsigned char* data, unsigned size) {
    return ::_write(fd, data, size) == static_cast<int>(size);
}
void CutToZero(int fd) {
    ::_chsize_s(fd, 0);
}
constexpr int kAppendFlags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_APPEND;
std::string ReadFrom1(int fd) {
    std::string text;
    if (::_lseeki64(fd, 1, SEEK_SET) < 0) return text;
    char buffer[4096];
    int n;
    while ((n = ::_read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}
#else
constexpr int kNoInherit = O_CLOEXEC;
int LockNow(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB);
}
int WriteAt(int fd, const char* data, std::size_t size, std::size_t offset) {
    return ::pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size) ? 0 : -1;
}
int CutTo(int fd, std::size_t length) {
    return ::ftruncate(fd, static_cast<off_t>(length));
}
bool WriteAll(int fd, const unsigned char* data, unsigned size) {
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
}
void CutToZero(int fd) {
    if (::ftruncate(fd, 0) != 0) {
        // a longer list than true only counts a backout too many after a crash
    }
}
constexpr int kAppendFlags = O_WRONLY | O_CREAT | O_TRUNC | O_APPEND;
std::string ReadFrom1(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 1; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}
#endif

}  // namespace

// Backing out: the unit's gets come back with one more backout (its puts were only kept in memory;
// rows of puts in a unit are what an older stand-in wrote, dropped as before). ?1 is the unit, or
// with the _OWNER forms every unit of an owner; the _ALL forms back out every unit there is.
const char* const kBackoutAll =
    "DELETE FROM messages WHERE owner IS NOT NULL AND put_unit IS NOT NULL;"
    "UPDATE messages SET get_unit = NULL, owner = NULL, backout_count = backout_count + 1 WHERE get_unit IS "
    "NOT "
    "NULL;";

namespace {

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
#ifndef _WIN32
    // Mapped while the file is still empty: only the part the counts have made the file long enough
    // for is ever touched. Without the mapping the counts go by write calls.
    void* map = ::mmap(nullptr, kLockMapBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    lockMap_ = map == MAP_FAILED ? nullptr : map;
#endif
    givenFile_ = ::open((dir + "/" + id + ".given").c_str(), kAppendFlags | kNoInherit, 0600);
    return givenFile_ >= 0 ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::ReleaseNotGiven(const std::string& owner) {
    // Without its list (a crash before it was made, an older stand-in) every message counts as got.
    int fd = ::open((path_ + ".units/" + owner + ".given").c_str(), O_RDONLY | kNoInherit);
    if (fd < 0) return kStoreOk;
    std::set<std::int64_t> given;
    unsigned char bytes[8];
#ifdef _WIN32
    while (::_read(fd, bytes, sizeof bytes) == static_cast<int>(sizeof bytes)) {
#else
    while (::read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
#endif
        std::uint64_t id = 0;
        for (int i = 0; i < 8; ++i) id |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        given.insert(static_cast<std::int64_t>(id));
    }
    ::close(fd);
    std::vector<std::int64_t> held;
    {
        sql::Statement s = db_->Cached("SELECT id FROM messages WHERE owner = ?1 AND get_unit IS NOT NULL");
        if (!s) return kStoreFailed;
        s.Bind(1, owner);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW)
            if (!given.count(s.Int(0))) held.push_back(s.Int(0));
        if (rc != SQLITE_DONE) return kStoreFailed;
    }
    for (std::int64_t id : held) {
        sql::Statement s = db_->Cached("UPDATE messages SET get_unit = NULL, owner = NULL WHERE id = ?1");
        if (!s) return kStoreFailed;
        s.Bind(1, id);
        if (s.Step() != SQLITE_DONE) return kStoreFailed;
    }
    return kStoreOk;
}

int QueueManagerStore::RecoverDeadUnits() {
    std::vector<std::string> owners;
    {
        // One seek of the owner index per owner: the rows of a unit holding many messages (this
        // store's or another's) are not walked over at every get.
        std::string after;
        for (;;) {
            sql::Statement s =
                db_->Cached("SELECT MIN(owner) FROM messages WHERE owner IS NOT NULL AND owner > ?1");
            if (!s) return kStoreFailed;
            s.Bind(1, after);
            if (s.Step() != SQLITE_ROW) return kStoreFailed;
            if (s.IsNull(0)) break;
            after = s.Text(0);
            if (after != owner_) owners.push_back(after);
        }
    }
    // Owners that kept puts only, or publish counts still, have no rows: their lock files tell them.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(path_ + ".units", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // An owner's handles open on queues are in its ".opens" file, which a dead one leaves behind.
        const bool opens = name.size() > 6 && name.compare(name.size() - 6, 6, ".opens") == 0;
        if (!opens && (name.size() <= 5 || name.compare(name.size() - 5, 5, ".lock") != 0)) continue;
        std::string owner = name.substr(0, name.size() - (opens ? 6 : 5));
        std::error_code sizeError;
        if (owner == owner_) continue;
        if (!opens && (std::filesystem::file_size(it->path(), sizeError) <= 1 || sizeError)) continue;
        if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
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
            int rc = ReleaseNotGiven(owner);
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
#ifdef _WIN32
            // not removable while open here (see ~QueueManagerStore): the lock is let go first
            if (fd >= 0) ::close(fd);
            fd = -1;
#endif
            ::unlink(file.c_str());
            ::unlink((path_ + ".units/" + owner + ".given").c_str());
            ::unlink((path_ + ".units/" + owner + ".opens").c_str());
        }
        if (fd >= 0) ::close(fd);
    }
    return kStoreOk;
}

QueueManagerStore::UnitQueueCount& QueueManagerStore::CountsOf(std::string_view queue) {
    for (UnitQueueCount& c : unitCounts_)
        if (c.queue == queue) return c;
    UnitQueueCount& c = unitCounts_.emplace_back();
    c.queue = std::string(queue);
    // "<8 digits> <queue>" and a line end, each line from an 8-byte boundary: the blanks before it
    // are skipped by a reader as those between the words.
    lockText_.resize((lockText_.size() + 7) / 8 * 8, ' ');
    c.at = lockText_.size();
    lockText_.append("00000000 ").append(queue).append(1, '\n');
    return c;
}

std::int64_t QueueManagerStore::UnitCount(std::string_view queue) const {
    for (const UnitQueueCount& c : unitCounts_)
        if (c.queue == queue) return c.puts + c.held;
    return 0;
}

void QueueManagerStore::PublishCount(const UnitQueueCount& counts) {
    if (ownerLock_ < 0) return;
    // Eight digits are more than a unit can keep in memory or hold (a chunk is at most 256).
    std::int64_t n = std::clamp<std::int64_t>(counts.puts + counts.held, 0, 99999999);
    for (int i = 7; i >= 0; --i, n /= 10) lockText_[counts.at + i] = static_cast<char>('0' + n % 10);
    const std::size_t size = lockText_.size();
#ifndef _WIN32
    if (lockMap_ && size <= kLockMapBytes) {
        char* map = static_cast<char*>(lockMap_);
        if (lockLength_ < size) {
            // whole pages, so the file grows seldom; the zero bytes after the text end a reader's list
            std::size_t length = std::min(kLockMapBytes, (size + 4095) / 4096 * 4096);
            if (CutTo(ownerLock_, length) != 0) return;
            lockLength_ = length;
        }
        if (lockWritten_ < size) {
            std::memcpy(map + lockWritten_, lockText_.data() + lockWritten_, size - lockWritten_);
            lockWritten_ = size;
        }
        // One aligned store: a reader of the file sees the old count or the new one, not a mix.
        std::uint64_t digits;
        std::memcpy(&digits, lockText_.data() + counts.at, sizeof digits);
        std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(map + counts.at))
            .store(digits, std::memory_order_relaxed);
        return;
    }
#endif
    const std::size_t before = lockWritten_;
    if (lockWritten_ < size) {
        if (WriteAt(ownerLock_, lockText_.data() + lockWritten_, size - lockWritten_, lockWritten_) != 0)
            return;
        lockWritten_ = size;
        lockLength_ = std::max(lockLength_, size);
    }
    if (counts.at < before) WriteAt(ownerLock_, lockText_.data() + counts.at, 8, counts.at);
}

void QueueManagerStore::PublishUnitEnd() {
    bool counted = std::any_of(unitCounts_.begin(), unitCounts_.end(),
                               [](const UnitQueueCount& c) { return c.puts + c.held > 0; });
    if (counted) {
        for (const UnitQueueCount& c : unitCounts_) PublishCount(c);
        return;
    }
    unitCounts_.clear();
    lockText_ = " ";
    lockWritten_ = std::min<std::size_t>(lockWritten_, 1);
    // A file of one byte tells the others that this owner counts nothing (and keeps no rows for a
    // recovery to look at). A cut that fails leaves them counts too high until the next unit's end.
    if (ownerLock_ >= 0 && lockLength_ > 1 && CutTo(ownerLock_, 1) == 0) lockLength_ = 1;
}

std::map<std::string, std::int64_t, std::less<>> QueueManagerStore::PendingPutsOfOthers() {
    std::map<std::string, std::int64_t, std::less<>> counts;
    std::error_code ec;
    const std::string own = owner_ + ".lock";
    for (auto it = std::filesystem::directory_iterator(path_ + ".units", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == own || name.size() <= 5 || name.compare(name.size() - 5, 5, ".lock") != 0) continue;
        // Read without trying the owner's lock: a look at the lock would make an owner that is gone
        // seem alive to whoever tries it meanwhile to back its unit out. The file of an owner that is
        // gone is removed by the next recovery (RecoverDeadUnits), which a depth inquiry runs first.
        int fd = ::open(it->path().string().c_str(), O_RDONLY | kNoInherit);
        if (fd < 0) continue;
        std::istringstream lines(ReadFrom1(fd));
        ::close(fd);
        std::int64_t count = 0;
        std::string queue;
        while (lines >> count >> queue) counts[queue] += count;
    }
    return counts;
}

void QueueManagerStore::NoteOpen(std::string_view queue, int input, int output) {
    if (BecomeOwner() != kStoreOk) return;  // then the others count this store's handles as none
    auto it = opens_.find(queue);
    if (it == opens_.end()) it = opens_.emplace(std::string(queue), OpenCounts{}).first;
    it->second.input = std::max<std::int64_t>(0, it->second.input + input);
    it->second.output = std::max<std::int64_t>(0, it->second.output + output);
    if (it->second.input == 0 && it->second.output == 0) opens_.erase(it);
    PublishOpens();
}

void QueueManagerStore::PublishOpens() {
    // Opens are few and seldom: the whole list, written to a new file and renamed over the old one,
    // so a reader sees one list or the other.
    const std::string file = path_ + ".units/" + owner_ + ".opens";
    if (opens_.empty()) {
        ::unlink(file.c_str());
        return;
    }
    std::string text;
    for (const auto& [queue, counts] : opens_)
        text += std::to_string(counts.input) + " " + std::to_string(counts.output) + " " + queue + "\n";
    const std::string fresh = file + ".new";
    int fd = ::open(fresh.c_str(), kAppendFlags | kNoInherit, 0600);
    if (fd < 0) return;
    bool written =
        WriteAll(fd, reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    ::close(fd);
    std::error_code ec;
    if (written) std::filesystem::rename(fresh, file, ec);
    if (!written || ec) ::unlink(fresh.c_str());
}

int QueueManagerStore::OpenCountsOfQueues(std::map<std::string, OpenCounts, std::less<>>& out) {
    out = {opens_.begin(), opens_.end()};
    // what a dead owner left is removed first, so only live handles are counted
    if (int rc = RecoverDeadUnits(); rc != kStoreOk) return rc;
    std::error_code ec;
    const std::string own = owner_.empty() ? std::string() : owner_ + ".opens";
    for (auto it = std::filesystem::directory_iterator(path_ + ".units", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == own || name.size() <= 6 || name.compare(name.size() - 6, 6, ".opens") != 0) continue;
        int fd = ::open(it->path().string().c_str(), O_RDONLY | kNoInherit);
        if (fd < 0) continue;
        std::string text;
        char buffer[4096];
#ifdef _WIN32
        for (int n; (n = ::_read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
#else
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
#endif
        ::close(fd);
        std::istringstream lines(text);
        std::int64_t input = 0, output = 0;
        std::string queue;
        while (lines >> input >> output >> queue) {
            OpenCounts& c = out[queue];
            c.input += input;
            c.output += output;
        }
    }
    return kStoreOk;
}

int QueueManagerStore::NoteGiven(std::int64_t id) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(id) >> (8 * i));
    givenNoted_ = true;
    ++unitGot_;
    return givenFile_ >= 0 && WriteAll(givenFile_, bytes, sizeof bytes) ? kStoreOk : kStoreFailed;
}

int QueueManagerStore::ReleaseHeld() {
    for (const HeldMessage& h : held_) {
        sql::Statement s =
            db_->Cached("UPDATE messages SET get_unit = NULL, owner = NULL WHERE id = ?1 AND get_unit = ?2");
        if (!s) return kStoreFailed;
        s.Bind(1, h.id);
        s.Bind(2, unit_);
        if (s.Step() != SQLITE_DONE) return kStoreFailed;
    }
    return kStoreOk;
}

void QueueManagerStore::ForgetHeld() {
    held_.clear();
    heldStamp_ = {};
    nextChunk_ = 0;
    lastUnitGot_ = unitGot_;
    unitGot_ = 0;
    if (givenNoted_ && givenFile_ >= 0) CutToZero(givenFile_);
    givenNoted_ = false;
    for (UnitQueueCount& c : unitCounts_) c.held = 0;
    PublishUnitEnd();
}

void QueueManagerStore::DropPendingPuts() {
    pendingPuts_.clear();
    pendingBytes_ = 0;
    spilled_ = false;
    for (UnitQueueCount& c : unitCounts_) c.puts = 0;
    unitQueues_.clear();
    unitStartCount_ = -1;
    PublishUnitEnd();
}

int QueueManagerStore::BeginUnit() {
    if (InUnit()) return kStoreOk;
    if (int rc = BecomeOwner(); rc != kStoreOk) return rc;
    unit_ = owner_ + ":" + std::to_string(++units_);
    return kStoreOk;
}

namespace {

constexpr const char* kRemoveUnitGets = "DELETE FROM messages WHERE get_unit = ?1";
// The puts a unit wrote before its commit (by the owner's index), made visible or dropped.
constexpr const char* kCommitSpilledPuts =
    "UPDATE messages SET put_unit = NULL, owner = NULL WHERE owner = ?2 AND put_unit = ?1";
constexpr const char* kDropSpilledPuts = "DELETE FROM messages WHERE owner = ?2 AND put_unit = ?1";

}  // namespace

int QueueManagerStore::CommitUnit() {
    if (!InUnit()) return kStoreOk;
    int rc = kStoreFailed;
    {
        // One transaction, written with the store's durability: the unit's puts go onto their queues
        // and its gets leave them, all at once.
        sql::WriteTransaction tx(*db_);
        rc = tx.Begun() ? kStoreOk : kStoreFailed;
        if (rc == kStoreOk && (!pendingPuts_.empty() || spilled_)) rc = CheckConnection(unitStartCount_);
        if (rc == kStoreOk && spilled_) {
            sql::Statement s = db_->Cached(kCommitSpilledPuts);
            if (s) {
                s.Bind(1, unit_);
                s.Bind(2, owner_);
            }
            if (!s || s.Step() != SQLITE_DONE) rc = kStoreFailed;
        }
        if (rc == kStoreOk) rc = InsertPendingPuts();
        if (rc == kStoreOk) rc = ReleaseHeld();
        if (rc == kStoreOk) {
            sql::Statement s = db_->Cached(kRemoveUnitGets);
            if (s) s.Bind(1, unit_);
            if (!s || s.Step() != SQLITE_DONE) rc = kStoreFailed;
        }
        if (rc == kStoreOk && tx.Commit() != SQLITE_OK) rc = kStoreFailed;
    }
    if (rc == kStoreOk) {
        DropPendingPuts();
        ForgetHeld();
        unit_.clear();
        return kStoreOk;
    }
    BackoutUnit();
    return kStoreFailed;
}

int QueueManagerStore::BackoutUnit() {
    if (!InUnit()) return kStoreOk;
    const bool spilled = spilled_;
    DropPendingPuts();
    int rc = kStoreFailed;
    {
        // what the unit held without handing it out goes back as it was; what it got, with a backout;
        // the puts it wrote already go
        sql::WriteTransaction tx(*db_);
        bool done = tx.Begun() && ReleaseHeld() == kStoreOk;
        if (done && spilled) {
            sql::Statement s = db_->Cached(kDropSpilledPuts);
            if (s) {
                s.Bind(1, unit_);
                s.Bind(2, owner_);
            }
            done = s && s.Step() == SQLITE_DONE;
        }
        sql::Statement s = done ? db_->Cached(kReturnUnitGets) : sql::Statement();
        if (s) s.Bind(1, unit_);
        if (s && s.Step() == SQLITE_DONE) {
            s = sql::Statement();
            if (tx.Commit() == SQLITE_OK) rc = kStoreOk;
        }
    }
    ForgetHeld();
    // A unit that cannot be backed out now is left to the recovery of a dead owner's units.
    unit_.clear();
    return rc;
}

}  // namespace mqstandin
