// The store below the commands and the library: file names, what ending a queue manager does to its
// channels, and its clock.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "StandinFixture.h"
#include "mqstandin/Names.h"
#include "support/PosixOnly.h"

namespace mqstandin_test {
namespace {

using mqstandin::QueueManagerStore;

// Each name here would do harm if used as a path unchanged: "QM/A%B" would name a subdirectory and
// ".." the parent. Comparing parent_path with the data directory shows that FilePath encodes such
// names into one plain file name.
TEST(QueueManagerStoreFiles, EveryValidNameGetsOneFileInTheDataDirectory) {
    POSIX_ONLY("names that differ only by case share a file on Windows");
    testing_support::TempHome home;
    const std::string dir = home.File("mq");
    for (const char* name : {"QM/A%B", "QM.A_1", "..", "qmLower"}) {
        ASSERT_EQ(QueueManagerStore::Create(dir, name), mqstandin::kStoreOk) << name;
        std::filesystem::path file = QueueManagerStore::FilePath(dir, name);
        EXPECT_EQ(file.parent_path(), std::filesystem::path(dir)) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << name;
    }
    // List has to turn file names back into queue manager names, in byte order: "." sorts before
    // "Q", "QM.A_1" before "QM/A%B" because "." is one below "/", and lower case comes last.
    EXPECT_EQ(QueueManagerStore::List(dir), (std::vector<std::string>{"..", "QM.A_1", "QM/A%B", "qmLower"}));
    // The refused names are an empty one, three with a character that is not allowed (blank,
    // quote, backslash) and one longer than the 48 characters MQ allows.
    for (const char* bad :
         {"", "QM A", "QM'1", "QM\\1", "Q1234567890123456789012345678901234567890123456789"})
        EXPECT_EQ(QueueManagerStore::Create(dir, bad), mqstandin::kBadName) << bad;
    EXPECT_EQ(QueueManagerStore::Create(dir, "QM.A_1"), mqstandin::kQueueManagerExists);
    std::unique_ptr<QueueManagerStore> store;
    EXPECT_EQ(QueueManagerStore::Open(dir, "QMmissing", store), mqstandin::kNoSuchQueueManager);
    // A name is case-sensitive, as in MQ.
    EXPECT_EQ(QueueManagerStore::Open(dir, "QMLOWER", store), mqstandin::kNoSuchQueueManager);
}

// SQLite reads a file's header only when it first needs the contents, so opening the handle alone
// would not notice the text. Open has to report kStoreFailed here, distinct from
// kNoSuchQueueManager for a name that has no file.
TEST(QueueManagerStoreFiles, AFileThatIsNoQueueManagerIsAStoreFailure) {
    testing_support::TempHome home;
    // The path is spelled out instead of taken from FilePath, so it relies on a plain name being
    // stored as the name plus ".qm". If that mapping changed, Open would find no file and answer
    // kNoSuchQueueManager.
    home.Write("mq/QMJunk.qm", "this is not a database, just some text of a good length for a header....");
    std::unique_ptr<QueueManagerStore> store;
    EXPECT_EQ(QueueManagerStore::Open(home.File("mq"), "QMJunk", store), mqstandin::kStoreFailed);
}

class QueueManagerStoreChannels : public StandinTest {};

// Both channels are started and one is stopped again before End, so a single End shows both
// outcomes. The channels come from kDefinitions in the fixture.
TEST_F(QueueManagerStoreChannels, EndingKeepsStoppedChannelsStoppedAndTheRestLoseTheirStatus) {
    POSIX_ONLY("removing a store file that is still open");
    const auto fixed = std::chrono::system_clock::from_time_t(1706664605);  // 2024-01-31 01:30:05 UTC
    std::unique_ptr<QueueManagerStore> store;
    // The last argument replaces the store's clock. It is constant here, so the start date and
    // time can be compared exactly with those formatted from the same instant.
    ASSERT_EQ(QueueManagerStore::Open(dataDir_, kQmgr, store, [fixed] { return fixed; }),
              mqstandin::kStoreOk);
    ASSERT_EQ(store->StartChannel("CHHost05Peer01"), mqstandin::kStoreOk);
    ASSERT_EQ(store->StartChannel("CHPeer01Host05"), mqstandin::kStoreOk);
    ASSERT_EQ(store->StopChannel("CHPeer01Host05", false), mqstandin::kStoreOk);

    mqstandin::ChannelRecord c;
    ASSERT_EQ(store->FindChannel("CHHost05Peer01", c), mqstandin::kStoreOk);
    EXPECT_EQ(c.startDate, mqstandin::ChannelDate(fixed));
    EXPECT_EQ(c.startTime, mqstandin::ChannelTime(fixed));
    // Starting a channel records its start only; the date of the last message stays empty as long
    // as no message has been recorded for it.
    EXPECT_TRUE(c.lastMsgDate.empty());

    ASSERT_EQ(store->End(), mqstandin::kStoreOk);
    ASSERT_EQ(store->FindChannel("CHHost05Peer01", c), mqstandin::kStoreOk);
    // A status that tests false is how a channel without any status reads back, unlike the
    // explicit MQCHS_STOPPED that outlives End on the other channel.
    EXPECT_FALSE(c.status);
    ASSERT_EQ(store->FindChannel("CHPeer01Host05", c), mqstandin::kStoreOk);
    EXPECT_EQ(c.status, MQCHS_STOPPED);
    EXPECT_EQ(store->End(), mqstandin::kQueueManagerNotRunning);
    // With its status gone, the channel counts as not active, so a stop is refused with the
    // channel's own code even though the queue manager has ended too.
    EXPECT_EQ(store->StopChannel("CHHost05Peer01", false), mqstandin::kChannelNotActive);
    // `store` still has the file open at this point. POSIX lets an open file be removed, and this
    // line is the reason for the platform check at the top of the test.
    EXPECT_EQ(QueueManagerStore::Delete(dataDir_, kQmgr), mqstandin::kStoreOk);
}

class QueueManagerStoreMessages : public StandinTest {
  protected:
    // Sets the data alone and leaves every other field at its default, so a test spells out just
    // the fields it is about. The "lasting" message below, for example, relies on the default
    // expiresAt meaning no expiry.
    mqstandin::StoredMessage Message(const std::string& data) {
        mqstandin::StoredMessage m;
        m.data = data;
        return m;
    }
};

TEST_F(QueueManagerStoreMessages, AnExpiredMessageIsRemovedUnseenByTheNextGet) {
    auto now = std::chrono::system_clock::from_time_t(1706664605);
    std::unique_ptr<QueueManagerStore> store;
    // The clock captures `now` by reference, so moving the local variable forward later moves the
    // time of the store that is already open.
    ASSERT_EQ(QueueManagerStore::Open(dataDir_, kQmgr, store, [&now] { return now; }), mqstandin::kStoreOk);
    mqstandin::QueueManagerState state;
    // Put and Get both take the startCount reported here, so the state has to be read before the
    // first of them.
    ASSERT_EQ(store->ReadState(state), mqstandin::kStoreOk);
    const std::int64_t nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    mqstandin::StoredMessage shortLived = Message("short"), lasting = Message("lasting");
    // expiresAt is in milliseconds since the epoch: 1706664605000 + 1000 = 1706664606000. The
    // clock is then moved by exactly one second, so the test sits on the boundary, where a message
    // whose time equals the clock's already counts as expired.
    shortLived.expiresAt = nowMs + 1000;
    // The short-lived message goes in first. Without the expiry check it would be the one the
    // first get returns, since both have the same priority.
    ASSERT_EQ(store->Put(state.startCount, "QLHost05IN", shortLived), mqstandin::kStoreOk);
    ASSERT_EQ(store->Put(state.startCount, "QLHost05IN", lasting), mqstandin::kStoreOk);
    now += std::chrono::seconds(1);
    mqstandin::StoredMessage got;
    ASSERT_EQ(store->Get(state.startCount, "QLHost05IN", {}, 100, false, got), mqstandin::kStoreOk);
    EXPECT_EQ(got.data, "lasting");
    // The queue being empty now shows that the expired message was not merely skipped and left for
    // a later get.
    EXPECT_EQ(store->Get(state.startCount, "QLHost05IN", {}, 100, false, got), mqstandin::kQueueEmpty);
}

// A put's date and time are the GMT of the clock at the put, to the hundredth, whatever the puts
// before it (the formatting is kept from one put to the next within a second).
TEST_F(QueueManagerStoreMessages, APutGetsTheGmtDateAndTimeOfItsOwnInstant) {
    using namespace std::chrono;
    // One second before midnight at a month's end, so that passing into the next second changes
    // the date, the month and every part of the time at once.
    const auto start = system_clock::from_time_t(1706745599);  // 2024-01-31 23:59:59 UTC
    struct Case {
        milliseconds after;
        const char* date;
        const char* time;
    };
    // Hundredths are cut off, not rounded: 789 ms gives 78 and 999 ms gives 99, still on the old
    // day. At 61250 ms the time is 00:01:00.25, written "00010025".
    const Case cases[] = {
        {milliseconds(0), "20240131", "23595900"},    {milliseconds(789), "20240131", "23595978"},
        {milliseconds(999), "20240131", "23595999"},  {milliseconds(1000), "20240201", "00000000"},
        {milliseconds(1010), "20240201", "00000001"}, {milliseconds(61250), "20240201", "00010025"},
    };
    system_clock::time_point now = start;
    std::unique_ptr<QueueManagerStore> store;
    ASSERT_EQ(QueueManagerStore::Open(dataDir_, kQmgr, store, [&now] { return now; }), mqstandin::kStoreOk);
    mqstandin::QueueManagerState state;
    ASSERT_EQ(store->ReadState(state), mqstandin::kStoreOk);
    // All cases run first outside a unit and then inside one. The second round starts by setting
    // the clock back from 61250 ms to 0, so formatting kept from an earlier put must not be reused
    // for a different second in that direction either.
    for (bool inUnit : {false, true}) {
        if (inUnit) ASSERT_EQ(store->BeginUnit(), mqstandin::kStoreOk);
        for (const Case& c : cases) {
            now = start + c.after;
            mqstandin::StoredMessage m = Message("timed");
            ASSERT_EQ(store->Put(state.startCount, "QLHost05IN", m, {}, {}, false, inUnit),
                      mqstandin::kStoreOk);
            // Put writes the date and time it chose into the caller's message, so they can be
            // checked without getting the message back.
            EXPECT_EQ(m.putDate, c.date) << c.after.count() << " ms, in a unit: " << inUnit;
            EXPECT_EQ(m.putTime, c.time) << c.after.count() << " ms, in a unit: " << inUnit;
        }
    }
}

// The owner files of units (a lock file and a ".given" list per store) go with their owner: with the
// store that ends, or with the recovery of an owner that is gone. Left behind, they would pile up, one
// pair per connection, for every later recovery to look through.
TEST_F(QueueManagerStoreMessages, OwnerFilesGoWithTheStoreAndWithTheRecoveryOfAnOwnerThatIsGone) {
    const std::filesystem::path units = QueueManagerStore::FilePath(dataDir_, kQmgr) + ".units";
    // Passing an error code makes a missing directory read as an empty list instead of throwing,
    // so this also works before the directory exists or after it is gone. The names are sorted
    // because directory order is unspecified.
    auto files = [&units] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(units, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // an owner whose process has ended, its count of a kept put still in its lock file
    home_.Write("mq/" + std::filesystem::path(units).filename().string() + "/1-dead.lock", " 1 QLHost05IN\n");
    home_.Write("mq/" + std::filesystem::path(units).filename().string() + "/1-dead.given", "");

    // The store is opened after the dead owner's files are written, so that its recovery has them
    // to find.
    auto store = OpenStore();
    mqstandin::QueueManagerState state;
    ASSERT_EQ(store->ReadState(state), mqstandin::kStoreOk);
    mqstandin::StoredMessage m = Message("kept"), got;
    // A put and a get, each in a committed unit, make the store use its owner files before they
    // are counted. The pair is still there after the commits, because it belongs to the store and
    // not to a single unit.
    ASSERT_EQ(store->BeginUnit(), mqstandin::kStoreOk);
    ASSERT_EQ(store->Put(state.startCount, "QLHost05IN", m, {}, {}, false, true), mqstandin::kStoreOk);
    ASSERT_EQ(store->CommitUnit(), mqstandin::kStoreOk);
    ASSERT_EQ(store->BeginUnit(), mqstandin::kStoreOk);
    ASSERT_EQ(store->Get(state.startCount, "QLHost05IN", {}, 100, false, got, true), mqstandin::kStoreOk);
    ASSERT_EQ(store->CommitUnit(), mqstandin::kStoreOk);
    EXPECT_EQ(got.data, "kept");
    std::vector<std::string> live = files();
    EXPECT_EQ(live.size(), 2u) << "only the live store's own pair is left";
    // rfind with position 0 can match only at the start, so this is a test for the "1-dead"
    // prefix.
    for (const std::string& name : live) EXPECT_EQ(name.rfind("1-dead", 0), std::string::npos) << name;

    // Destroying the store is what removes its pair. The directory may go as well, which files()
    // reports as no names.
    store.reset();
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// Other stores learn a unit's puts only from its lock file, where each queue's count is rewritten in
// place as it changes: every count must read back exactly, on each queue the unit uses and across the
// carries of its digits, and nothing may be left counted once the unit has ended. The commit writes
// the puts many rows to a statement: each comes back whole, in the order of the puts.
TEST_F(QueueManagerStoreMessages, AnotherStoreCountsAUnitsPutsOnEachQueueAfterEveryPutAndNoneAfterItsEnd) {
    using Counts = std::pair<std::int64_t, std::int64_t>;  // depths of QLHost05IN and QXHost05Peer01
    // `unit` does all the puts and `other` only looks on, so the depths compared below cannot come
    // from the memory of the store that made them.
    auto unit = OpenStore();
    auto other = OpenStore();
    mqstandin::QueueManagerState state;
    ASSERT_EQ(unit->ReadState(state), mqstandin::kStoreOk);
    // Looking a name up with [] gives 0 for a queue that Depths does not list. The result is
    // checked with EXPECT because ASSERT cannot be used in a lambda that returns a value.
    auto depthsSeen = [&other] {
        std::vector<mqstandin::QueueDepth> depths;
        EXPECT_EQ(other->Depths(depths), mqstandin::kStoreOk);
        std::map<std::string, std::int64_t> byName;
        for (const auto& d : depths) byName[d.name] = d.depth;
        return Counts{byName["QLHost05IN"], byName["QXHost05Peer01"]};
    };
    std::map<std::string, std::vector<mqstandin::StoredMessage>> sent;  // what each queue is to hold
    // Priorities alternate 0, 1, 0, 1 by position in each queue. The message is stored in `sent`
    // after Put, so it includes the msgId and putTime that Put filled in.
    auto put = [&](const char* queue) {
        mqstandin::StoredMessage m = Message(std::string(queue) + " " + std::to_string(sent[queue].size()));
        m.priority = static_cast<int>(sent[queue].size() % 2);
        m.descriptor = "descriptor of " + m.data;
        int rc = unit->Put(state.startCount, queue, m, "QLPeer01IN", "QMPeer01", false, true);
        sent[queue].push_back(m);
        return rc;
    };
    const std::filesystem::path units = QueueManagerStore::FilePath(dataDir_, kQmgr) + ".units";
    auto lockFileSizes = [&units] {
        std::vector<std::uintmax_t> sizes;
        for (const auto& e : std::filesystem::directory_iterator(units))
            if (e.path().extension() == ".lock") sizes.push_back(std::filesystem::file_size(e.path()));
        return sizes;
    };

    // The backout round comes first. In the other order the 120 and 40 committed messages would
    // still be on the queues and the backout could not be checked against zero. Clearing `sent`
    // leaves it holding the committed round after the loop.
    for (bool commit : {false, true}) {
        sent.clear();
        ASSERT_EQ(unit->BeginUnit(), mqstandin::kStoreOk);
        std::int64_t in = 0, xmit = 0;
        // 120 puts carry the first queue's count from 9 to 10 and from 99 to 100. Every third one
        // adds a put to the transmission queue, which ends at 40, so after put 3 the depths are
        // (3, 1).
        for (int i = 1; i <= 120; ++i) {
            ASSERT_EQ(put("QLHost05IN"), mqstandin::kStoreOk);
            ++in;
            if (i % 3 == 0) {
                ASSERT_EQ(put("QXHost05Peer01"), mqstandin::kStoreOk);
                ++xmit;
            }
            ASSERT_EQ(depthsSeen(), Counts(in, xmit)) << "after put " << i;
        }
        ASSERT_EQ(commit ? unit->CommitUnit() : unit->BackoutUnit(), mqstandin::kStoreOk);
        EXPECT_EQ(depthsSeen(), commit ? Counts(120, 40) : Counts(0, 0))
            << (commit ? "the committed rows alone count" : "the backout leaves nothing counted");
        // The list has one entry because `other` never began a unit and has no lock file; the
        // single byte is what remains in the file once no queue is counted.
        EXPECT_EQ(lockFileSizes(), std::vector<std::uintmax_t>{1}) << "an owner that counts nothing";
    }
    // With odd positions at priority 1, QLHost05IN gives back messages 1, 3, ... 119 and then 0,
    // 2, ... 118. `other` does the gets, so each field is read from the committed rows.
    for (auto& [queue, messages] : sent) {
        // gets take priority 1 first, then priority 0, each in the order of the puts
        std::stable_partition(messages.begin(), messages.end(),
                              [](const mqstandin::StoredMessage& m) { return m.priority == 1; });
        for (const mqstandin::StoredMessage& want : messages) {
            mqstandin::StoredMessage got;
            ASSERT_EQ(other->Get(state.startCount, queue, {}, 100, false, got), mqstandin::kStoreOk)
                << want.data;
            EXPECT_EQ(got.data, want.data);
            EXPECT_EQ(got.msgId, want.msgId) << want.data;
            EXPECT_EQ(got.priority, want.priority) << want.data;
            EXPECT_EQ(got.descriptor, want.descriptor) << want.data;
            EXPECT_EQ(got.putTime, want.putTime) << want.data;
        }
    }
}

TEST_F(QueueManagerStoreMessages, AQueueManagerOfTheFirstLayoutIsUpgradedAndKeepsItsMessages) {
    // A queue manager as the stand-in made them before message descriptors and lock-free units.
    testing_support::TempHome home;
    const std::string dir = home.File("old");
    std::filesystem::create_directories(dir);
    const std::string file = QueueManagerStore::FilePath(dir, "QMOld");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // user_version 1 marks the layout for Open. The row says running with start_count 1, which is
    // why the gets below can pass 1 without reading the state.
    const char* firstLayout =
        "CREATE TABLE qmgr (id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, created TEXT NOT NULL,"
        " running INTEGER NOT NULL DEFAULT 0, command_server INTEGER NOT NULL DEFAULT 0, listener INTEGER NOT"
        " NULL DEFAULT 0, listener_port TEXT NOT NULL DEFAULT '', start_count INTEGER NOT NULL DEFAULT 0,"
        " started TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE queues (name TEXT PRIMARY KEY, type TEXT NOT NULL, usage TEXT NOT NULL DEFAULT "
        "'NORMAL',"
        " rqmname TEXT NOT NULL DEFAULT '', rname TEXT NOT NULL DEFAULT '', xmitq TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE channels (name TEXT PRIMARY KEY, chltype TEXT NOT NULL, xmitq TEXT NOT NULL DEFAULT '',"
        " conname TEXT NOT NULL DEFAULT '', status INTEGER, last_msg_date TEXT NOT NULL DEFAULT '',"
        " last_msg_time TEXT NOT NULL DEFAULT '', start_date TEXT NOT NULL DEFAULT '', start_time TEXT NOT "
        "NULL"
        " DEFAULT '');"
        "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, queue TEXT NOT NULL, data BLOB NOT "
        "NULL,"
        " msg_id BLOB NOT NULL, correl_id BLOB NOT NULL, format TEXT NOT NULL, persistence INTEGER NOT NULL,"
        " put_date TEXT NOT NULL, put_time TEXT NOT NULL, remote_q TEXT NOT NULL DEFAULT '', remote_qmgr TEXT"
        " NOT NULL DEFAULT '');"
        "CREATE INDEX messages_by_queue ON messages (queue, id);"
        "INSERT INTO qmgr (id, name, created, running, start_count) VALUES (1, 'QMOld', 'then', 1, 1);"
        "INSERT INTO queues (name, type) VALUES ('QLOld', 'QLOCAL');"
        "INSERT INTO messages (queue, data, msg_id, correl_id, format, persistence, put_date, put_time) "
        "VALUES"
        " ('QLOld', 'kept', zeroblob(24), zeroblob(24), 'MQSTR   ', 1, '20240131', '01300500');"
        "PRAGMA user_version = 1;";
    ASSERT_EQ(sqlite3_exec(db, firstLayout, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closed before Open, so that no second connection is on the file while the store upgrades it.
    sqlite3_close(db);

    std::unique_ptr<QueueManagerStore> store;
    ASSERT_EQ(QueueManagerStore::Open(dir, "QMOld", store), mqstandin::kStoreOk);
    ASSERT_EQ(store->BeginUnit(), mqstandin::kStoreOk);
    mqstandin::StoredMessage got;
    // The get inside a unit followed by a backout puts the message back and raises its backout
    // count to 1. The old messages table has no column for that count, so the upgrade must supply
    // one.
    ASSERT_EQ(store->Get(1, "QLOld", {}, 100, false, got, true), mqstandin::kStoreOk);
    EXPECT_EQ(got.data, "kept");
    EXPECT_EQ(got.persistence, 1);
    ASSERT_EQ(store->BackoutUnit(), mqstandin::kStoreOk);
    ASSERT_EQ(store->Get(1, "QLOld", {}, 100, false, got), mqstandin::kStoreOk);
    EXPECT_EQ(got.backoutCount, 1);
    mqstandin::QueueDefinition q;
    ASSERT_EQ(store->FindQueue("QLOld", q), mqstandin::kStoreOk);
    // The old queues table has no maximum length either; the upgraded queue gets 4 * 1024 * 1024 =
    // 4194304 bytes, the usual MQ default.
    EXPECT_EQ(q.maxMessageLength, 4194304);
}

}  // namespace
}  // namespace mqstandin_test
