#pragma once
// One stand-in queue manager: its state, queues, channels and messages in one SQLite database under
// the data directory. Every change is one write transaction, so the station, the data-centre stand-in
// and the control commands may work on the same queue manager at once from different processes.
// One object is used by one thread at a time.
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mqstandin {

namespace sql {
class Database;
}

// Results of the store's operations, one per cause.
enum StoreResult : int {
    kStoreOk = 0,
    kNoSuchQueueManager = 1,
    kQueueManagerExists = 2,
    kQueueManagerNotRunning = 3,
    kQueueManagerRunning = 4,
    kQueueManagerRestarted = 5,  // ended (and perhaps started again) since the caller connected
    kNoSuchObject = 6,
    kObjectExists = 7,
    kObjectTypeConflict = 8,  // a queue of the other kind has that name
    kQueueEmpty = 9,
    kMessageTooLong = 10,  // the message stays on the queue
    kChannelNotActive = 11,
    kBadName = 12,
    kStoreFailed = 13,  // SQLite failed, a lock was held too long, or the file is not a queue manager
    kQueueFull = 14,    // the queue holds MAXDEPTH messages
    kMessageTooBigForQueue = 15,  // longer than the queue's MAXMSGL
    kNoTransmissionQueue = 16,    // a sending channel's transmission queue is not defined
    kNotTransmissionQueue = 17,   // ... or is not a local queue of USAGE(XMITQ)
    kChannelInUse = 18,           // the channel runs (or retries): stop it first
    kPutInhibited = 19,           // the queue is PUT(DISABLED)
    kGetInhibited = 20,           // the queue is GET(DISABLED)
};

// A short English text for a store result, for messages of the commands.
const char* StoreResultText(int result);

// Where the stand-in's clock comes from; tests hand in a fixed one.
using TimeSource = std::function<std::chrono::system_clock::time_point()>;

struct QueueManagerState {
    std::string name;
    bool running = false;
    bool commandServer = false;
    bool listener = false;
    std::string listenerPort;
    std::int64_t startCount = 0;  // how often it was started; a connection belongs to one start
    std::string created;          // local "YYYY-MM-DD HH.MM.SS"
    std::string started;
};

enum class QueueType { Local, Remote };

struct QueueDefinition {
    std::string name;
    QueueType type = QueueType::Local;
    std::string usage = "NORMAL";    // local queues: NORMAL or XMITQ
    std::string remoteQueueManager;  // remote queue definitions: RQMNAME, RNAME, XMITQ
    std::string remoteQueue;
    std::string transmissionQueue;
    std::int64_t maxMessageLength = 4194304;  // local queues: MAXMSGL, MAXDEPTH, DESCR, PUT, GET
    std::int64_t maxDepth = 5000;
    std::string description;
    bool putEnabled = true;
    bool getEnabled = true;
};

// What an ALTER QLOCAL changes; the rest stays as it is.
struct QueueChanges {
    std::optional<std::int64_t> maxMessageLength;
    std::optional<std::int64_t> maxDepth;
    std::optional<std::string> description;
    std::optional<bool> putEnabled;
    std::optional<bool> getEnabled;
};

// How many handles are open on a queue for input and for output, over every live connection.
struct OpenCounts {
    std::int64_t input = 0;
    std::int64_t output = 0;
};

struct ChannelDefinition {
    std::string name;
    std::string type;  // SDR, SVR, RCVR, RQSTR
    std::string transmissionQueue;
    std::string connectionName;
};

struct ChannelRecord {
    ChannelDefinition definition;
    std::optional<int> status;             // MQCHS_* value; none while the channel has no status (inactive)
    std::string lastMsgDate, lastMsgTime;  // "YYYY-MM-DD", "HH.MM.SS", empty before the first message
    std::string startDate, startTime;
};

inline constexpr std::size_t kIdLength = 24;
using MessageId = std::array<unsigned char, kIdLength>;

struct StoredMessage {
    std::string data;  // any bytes
    MessageId msgId{};
    MessageId correlId{};
    std::string format = "        ";
    int persistence = 0;
    std::string putDate, putTime;  // GMT "YYYYMMDD", "HHMMSSTH", set by Put when empty
    int priority = 0;              // gets take higher priorities first, in order of arrival within one
    std::int64_t expiresAt = 0;    // milliseconds since the epoch after which no get sees it; 0: never
    std::string descriptor;        // the rest of the message descriptor, kept for the MQI as it gave it
    int backoutCount = 0;          // how often a get of it was backed out; set by Get
};

// Which message a get takes: the first one whose ids equal the ones given.
struct MessageMatch {
    std::optional<MessageId> msgId;
    std::optional<MessageId> correlId;
};

// Where a browse cursor stands: before the queue's first message until a browse places it on one.
struct BrowseCursor {
    bool placed = false;
    int priority = 0;
    std::int64_t id = 0;
};

struct QueueDepth {
    std::string name;
    std::string usage;
    std::int64_t depth = 0;
};

class QueueManagerStore {
  public:
    ~QueueManagerStore();
    QueueManagerStore(const QueueManagerStore&) = delete;
    QueueManagerStore& operator=(const QueueManagerStore&) = delete;

    // The database file of a queue manager in a data directory.
    static std::string FilePath(const std::string& dataDir, std::string_view name);
    // Makes a new, stopped queue manager (and the data directory). kStoreOk, kBadName,
    // kQueueManagerExists or kStoreFailed.
    static int Create(const std::string& dataDir, std::string_view name);
    // Opens an existing queue manager. kStoreOk, kBadName, kNoSuchQueueManager or kStoreFailed.
    static int Open(const std::string& dataDir, std::string_view name,
                    std::unique_ptr<QueueManagerStore>& out, TimeSource clock = {});
    // Removes a stopped queue manager's files. kStoreOk, kNoSuchQueueManager, kQueueManagerRunning,
    // kStoreFailed.
    static int Delete(const std::string& dataDir, std::string_view name);
    // Names of the queue managers in a data directory, sorted.
    static std::vector<std::string> List(const std::string& dataDir);

    const std::string& Name() const { return name_; }

    int ReadState(QueueManagerState& out);
    // Starts it with its command server. kQueueManagerRunning when it already runs.
    int Start();
    // Ends it: command server off; channels other than stopped ones lose their status.
    // kQueueManagerNotRunning when it is not running.
    int End();
    // kQueueManagerNotRunning when switching on while the queue manager is not running.
    int SetCommandServer(bool on);
    int SetListener(bool on, std::string_view port);

    // With `replace` an object of the same kind is overwritten; kObjectExists or kObjectTypeConflict.
    int DefineQueue(const QueueDefinition& queue, bool replace);
    int FindQueue(std::string_view name, QueueDefinition& out);
    // Changes attributes of a local queue in one transaction. kNoSuchObject, kObjectTypeConflict (a
    // remote queue definition has the name) or kStoreFailed.
    int AlterQueue(std::string_view name, const QueueChanges& changes);
    // Queues whose names match a generic name ("*", "QL*" or a full name).
    int ListQueues(std::string_view generic, std::vector<QueueDefinition>& out);
    // Depth of every local queue, by name, as MQ counts it: a put within a unit of work counts from
    // the put (also one kept in another live store's memory: each publishes its count in its lock
    // file), a get within one from the get (until a backout puts it back).
    int Depths(std::vector<QueueDepth>& out);

    // Notes that this store opened (+1) or closed (-1) a handle on a local queue for input and/or
    // output, where every other store's OpenCountsOfQueues sees it (a file beside the lock file,
    // removed with the store or, after a crash, by the recovery of dead owners).
    void NoteOpen(std::string_view queue, int input, int output);
    // The open handles per local queue, of this store and every other live one.
    int OpenCountsOfQueues(std::map<std::string, OpenCounts, std::less<>>& out);

    int DefineChannel(const ChannelDefinition& channel, bool replace);
    int FindChannel(std::string_view name, ChannelRecord& out);
    int ListChannels(std::string_view generic, std::vector<ChannelRecord>& out);
    // A sending channel (SDR, SVR) or requester becomes running, with now as its start date and time;
    // a sender or server only when its transmission queue is a local queue of USAGE(XMITQ)
    // (kNoTransmissionQueue, kNotTransmissionQueue). A receiver is only enabled, as MQ starts it from
    // the calling end: a stopped one loses its status, otherwise nothing changes. kNoSuchObject.
    int StartChannel(std::string_view name);
    // Stopped (or without status when `toInactive`); kChannelNotActive when it has no status.
    int StopChannel(std::string_view name, bool toInactive);
    // Checks that the channel exists and is stopped or inactive (kChannelInUse while it runs, starts
    // or retries, as MQ refuses it); message sequence numbers are not kept.
    int ResetChannel(std::string_view name);
    // Sets the stored status from outside; none removes it. `stampLastMessage` sets the last message
    // date and time to now. Becoming running from another status sets the start date and time.
    int SetChannelStatus(std::string_view name, std::optional<int> status, bool stampLastMessage);

    // kStoreOk while the queue manager runs in the start the caller connected to (startCount),
    // kQueueManagerRestarted otherwise.
    int CheckConnection(std::int64_t startCount);
    // Appends a message to a local queue, in one durable transaction; fills putDate/putTime and a new
    // msgId when it is all zero (or `newMsgId`). remoteQueue/remoteQueueManager name where a message on
    // a transmission queue is going. With `inUnit` (a unit must be open) it joins the unit of work: it
    // is checked against the queue (MAXMSGL, MAXDEPTH counting every put of an open unit) and kept in
    // this store's memory until CommitUnit writes the unit's puts in one transaction, so no get sees
    // it before and a crash or BackoutUnit simply drops it.
    // kStoreOk, kQueueManagerRestarted, kNoSuchObject, kQueueFull, kMessageTooBigForQueue,
    // kPutInhibited, kStoreFailed.
    int Put(std::int64_t startCount, std::string_view queue, StoredMessage& message,
            std::string_view remoteQueue = {}, std::string_view remoteQueueManager = {},
            bool newMsgId = false, bool inUnit = false);
    // Takes the first matching message of a local queue (highest priority, then oldest), in one
    // durable transaction; with `inUnit` (a unit must be open) it is only hidden from other gets until
    // CommitUnit removes it or BackoutUnit gives it back. Messages past their expiry are removed unseen. A
    // message longer than maxLength stays on the queue (kMessageTooLong, `out` holds it all) unless
    // acceptTruncated. Units that a process which has ended left open are backed out first.
    // Taking from a transmission queue stamps the last message of the running sender channels serving
    // it. kStoreOk, kQueueEmpty, kMessageTooLong, kQueueManagerRestarted, kGetInhibited, kStoreFailed.
    int Get(std::int64_t startCount, std::string_view queue, const MessageMatch& match, std::size_t maxLength,
            bool acceptTruncated, StoredMessage& out, bool inUnit = false);

    // Copies a message of a local queue and leaves it there: with `first` the first one matching, else
    // the first matching one after the cursor, in the order gets take them (highest priority, then
    // oldest; a message of higher priority than the cursor's that comes later is seen after the next
    // browse from the first). The cursor moves onto the message found. One longer than maxLength
    // answers kMessageTooLong (`out` holds it all) and leaves the cursor where it was, or before the
    // first message with `first`; with acceptTruncated it is browsed as any other. Messages a unit of
    // work holds (got, or taken ahead for its gets) and expired ones are not seen; units that a
    // process which has ended left open are backed out first. Outside any unit of work; nothing is
    // written but that recovery. kStoreOk, kQueueEmpty, kMessageTooLong, kQueueManagerRestarted,
    // kGetInhibited, kStoreFailed.
    int Browse(std::int64_t startCount, std::string_view queue, const MessageMatch& match, bool first,
               BrowseCursor& cursor, std::size_t maxLength, bool acceptTruncated, StoredMessage& out);

    // A unit of work: messages put while one is open are seen by no get until CommitUnit; messages
    // got are hidden from every other get until CommitUnit removes them, and BackoutUnit gives them
    // back with their backout count raised (and drops the puts). A unit holds no lock between calls:
    // other connections go on at once, skipping what the unit holds. A process that ends with a unit
    // open loses nothing: the next get on the queue manager, from any process, backs it out (a lock
    // file per store tells a live owner from a dead one), and so do End and Start. BeginUnit is
    // kStoreOk also when a unit is already open; CommitUnit and BackoutUnit are kStoreOk when none
    // is. kStoreFailed when SQLite fails (a failed commit is backed out). Destroying the store backs
    // out an open unit.
    int BeginUnit();
    int CommitUnit();
    int BackoutUnit();
    bool InUnit() const;

    // Backs out the units of owners whose process has ended (their puts leave the depths, what they
    // got comes back with a backout) and forgets their open handles, as MQ does the moment a
    // connection goes: a new connection, a put's look at its queue, a get, a browse and every count
    // run it first. kStoreOk or kStoreFailed.
    int RecoverDeadUnits();

    // The last SQLite error text, for messages.
    std::string LastError() const;

  private:
    QueueManagerStore(std::string name, std::string path, std::unique_ptr<sql::Database> db,
                      TimeSource clock);
    std::chrono::system_clock::time_point Now() const;
    int UpdateChannel(std::string_view name, const char* sql, bool stamp);
    // Makes this store a unit owner: its lock file, held for the store's life.
    int BecomeOwner();
    // Gives back, untouched, what a dead owner's unit held without handing it out (by its ".given"
    // list), inside the caller's transaction; kStoreOk or kStoreFailed.
    int ReleaseNotGiven(const std::string& owner);
    // The checks of a put against its queue, counting the puts of open units; kStoreOk,
    // kNoSuchObject, kMessageTooBigForQueue, kQueueFull or kStoreFailed. `room` gets how many more
    // messages the queue takes, this one included, when that is known to be less than its MAXDEPTH
    // (else the MAXDEPTH).
    int CheckRoomFor(std::string_view queue, const StoredMessage& m, std::int64_t* maxLength = nullptr,
                     std::int64_t* room = nullptr);
    // Writes one message row (inside the caller's transaction); kStoreOk or kStoreFailed.
    int InsertMessage(std::string_view queue, const StoredMessage& m, std::string_view remoteQueue,
                      std::string_view remoteQueueManager);
    // Writes the open unit's puts kept in memory in their order, many rows to a statement (inside the
    // caller's transaction), marked as the unit's with `inUnit`; kStoreOk or kStoreFailed.
    int InsertPendingPuts(bool inUnit = false);
    // Writes the puts kept in memory as the unit's rows, in a transaction of their own, and forgets
    // them here; kStoreOk, kQueueManagerRestarted or kStoreFailed.
    int SpillPendingPuts();
    // What the lock file tells other stores' depths and MAXDEPTH checks: per queue, the puts this
    // store's open unit keeps and the messages it holds without having handed them out. Each queue
    // has a line of its own at a fixed place, its count in eight digits at an 8-byte boundary, so a
    // change rewrites those eight bytes alone: on POSIX through a shared mapping of the file (no
    // system call per put or get), on Windows by one write.
    struct UnitQueueCount {
        std::string queue;
        std::int64_t puts = 0;
        std::int64_t held = 0;
        std::size_t at = 0;  // where its digits are in lockText_
    };
    // The counts of a queue, given a line of the lock file by the first use in a unit.
    UnitQueueCount& CountsOf(std::string_view queue);
    // This unit's puts and held messages on a queue.
    std::int64_t UnitCount(std::string_view queue) const;
    // Writes a queue's count into the lock file (only other stores read it: a write that fails leaves
    // them a count too old, nothing more).
    void PublishCount(const UnitQueueCount& counts);
    // After a unit's end: cuts the lock file back to its first byte when nothing is counted any more,
    // else writes the counts left.
    void PublishUnitEnd();
    // The puts kept and messages held by the open units of other live owners, per queue.
    std::map<std::string, std::int64_t, std::less<>> PendingPutsOfOthers();
    // Forgets this unit's puts.
    void DropPendingPuts();

    // Gets within a unit of work take the queue's next messages in chunks, in one transaction per
    // chunk: the chunk is the unit's at once (hidden from every other get, as MQ's read ahead holds
    // messages for its consumer), and handed out one get at a time from memory. Each one handed out is
    // noted in the owner's ".given" file first, so a crash counts a backout only for those; the rest
    // go back untouched at the unit's end.
    struct HeldMessage {
        std::int64_t id = 0;
        std::string queue;
        StoredMessage message;
    };
    // A get served from the held messages: kStoreOk, kMessageTooLong, kQueueManagerRestarted,
    // kStoreFailed, or kQueueEmpty when none of them is for this get.
    int GetHeld(std::int64_t startCount, std::string_view queue, const MessageMatch& match,
                std::size_t maxLength, bool acceptTruncated, StoredMessage& out, bool inUnit);
    // Takes the next chunk of `queue` for the unit; kStoreOk (perhaps none was there), or a failure.
    int ClaimChunk(std::int64_t startCount, std::string_view queue);
    // The single-message get of the database, for gets outside a unit and gets by id.
    int GetOne(std::int64_t startCount, std::string_view queue, const MessageMatch& match,
               std::size_t maxLength, bool acceptTruncated, StoredMessage& out, bool inUnit);
    // Notes a message of the unit as handed out; kStoreOk or kStoreFailed.
    int NoteGiven(std::int64_t id);
    // Ends the unit's held messages in the caller's transaction: those not handed out go back to the
    // queue as they were. kStoreOk or kStoreFailed.
    int ReleaseHeld();
    // Forgets the held and handed-out messages after the unit's end.
    void ForgetHeld();

    // A put of the open unit, kept until its commit.
    struct PendingPut {
        std::string queue;
        StoredMessage message;
        std::string remoteQueue;
        std::string remoteQueueManager;
    };

    std::string name_;
    std::string path_;
    std::unique_ptr<sql::Database> db_;
    TimeSource clock_;
    std::string owner_;  // empty until the first unit
    int ownerLock_ = -1;
    std::string unit_;  // the open unit; empty when none
    std::int64_t units_ = 0;
    std::vector<PendingPut> pendingPuts_;  // of the open unit, in order
    std::size_t pendingBytes_ = 0;         // about what they take in memory
    bool spilled_ = false;                 // earlier puts of the unit wait in the database
    // The most a unit's puts take in memory before they go to the database.
    static constexpr std::size_t kPendingPutsBytes = 8 << 20;
    std::int64_t unitStartCount_ = -1;        // the start of the queue manager the unit's puts were made in
    std::vector<UnitQueueCount> unitCounts_;  // per queue the unit used, in the order of their lines
    std::string lockText_ = " ";              // what the lock file is to hold, from its first byte
    std::size_t lockWritten_ = 0;             // how much of lockText_ the file holds
    std::size_t lockLength_ = 0;              // the file's length
    void* lockMap_ = nullptr;                 // POSIX: the file mapped shared, kLockMapBytes long
    // The size and modification time of the database's write-ahead log: changed by every commit.
    struct WalState {
        bool present = false;
        std::int64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds where the system keeps them
        bool operator==(const WalState&) const = default;
    };
    WalState WalStamp();
    std::string walPath_;
    // The GMT second of the last put, and its "YYYYMMDD" and "HHMMSS".
    std::time_t putSecond_ = -1;
    std::string putDate_, putClock_;
    int walFile_ = -1;  // POSIX: the log opened once, so a stamp is an fstat and no walk of its path
    // What the unit's last look at a queue found: its MAXMSGL and how many more messages it takes.
    // Later puts of the unit on it are checked against these without a look at the database while
    // no other connection wrote to it (its write-ahead log is as it was at the look) and room is left.
    struct UnitQueue {
        std::int64_t maxLength = 0;
        std::int64_t room = 0;
        WalState walStamp;
    };
    std::map<std::string, UnitQueue, std::less<>> unitQueues_;
    // kStoreOk, or kGetInhibited when the queue is GET(DISABLED) (a look inside the caller's
    // transaction), or kStoreFailed.
    int CheckGetAllowed(std::string_view queue);
    // Writes this store's open handles to its ".opens" file (removed when none is left).
    void PublishOpens();
    std::map<std::string, OpenCounts, std::less<>> opens_;  // this store's open handles per queue
    std::vector<HeldMessage> held_;  // claimed for the open unit and not yet handed out, in order
    WalState heldStamp_;             // WalStamp() when the held messages were last known the unit's
    std::size_t nextChunk_ = 0;      // how many the unit's next claim takes
    std::size_t unitGot_ = 0;        // messages the open unit got
    std::size_t lastUnitGot_ = 0;    // ... and the unit before it: the size of a unit's first chunk
    int givenFile_ = -1;             // the owner's ".given" file: ids of the unit's messages handed out
    bool givenNoted_ = false;        // something was written there in this unit
};

// Local "YYYY-MM-DD" and "HH.MM.SS" of an instant, as MQ shows channel dates and times.
std::string ChannelDate(std::chrono::system_clock::time_point t);
std::string ChannelTime(std::chrono::system_clock::time_point t);

}  // namespace mqstandin
