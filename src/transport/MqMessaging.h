#pragma once
// Messages onto and off queues through the MQ interface. A session keeps its connection and the queues
// it opened from one call to the next, for the life of the transport-data handle that owns it: a
// receive and its commit must be one unit of work on one connection, and a pass need not connect for
// every message. Any failure closes the session (an open unit of work is backed out), so the next call
// starts on a fresh connection and reports the real cause, such as a queue manager that has stopped.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mqcontrol/MqLibrary.h"

namespace transport {

struct MqTarget {
    std::string queueManager;  // empty: the default queue manager
    std::string queue;
};

// True when the entry points the transport needs (MQCONN, MQDISC, MQOPEN, MQCLOSE, MQPUT, MQGET) are all
// there.
bool HasMessagingEntryPoints(const mqcontrol::MqEntryPoints& mq);
// True when the units of work a receive needs (MQCMIT, MQBACK) are there too.
bool HasUnitOfWorkEntryPoints(const mqcontrol::MqEntryPoints& mq);

class MqSession {
  public:
    // `mq` is read at every call and must outlive the session; when its entry points have been
    // cleared (the library was unloaded, and its connections with it) the session only forgets them.
    explicit MqSession(const mqcontrol::MqEntryPoints& mq) : mq_(&mq) {}
    ~MqSession() { Close(); }
    MqSession(const MqSession&) = delete;
    MqSession& operator=(const MqSession&) = delete;

    // Puts one persistent message outside any unit of work, or with `inUnit` within the session's
    // unit (under syncpoint: it reaches the queue only with Commit, and Backout or Close take it back).
    // Returns kHvOk only when MQPUT took the message; kHvMqConnectFailed, kHvMqOpenFailed or
    // kHvMqPutFailed otherwise, with MQ's codes in `error` (a failure within a unit backs the whole
    // unit out).
    // `correlId`, when not empty, becomes the message's CorrelId (MQ_CORREL_ID_LENGTH bytes, cut or
    // padded with NULs), by which TakeMatching finds it again.
    int Put(const MqTarget& to, std::string_view message, std::string& error, bool inUnit = false,
            std::string_view correlId = {});
    // Takes, within the session's unit of work, the first message whose CorrelId is `correlId`
    // (padded as Put pads it): it leaves the queue only with Commit. kHvOk (taken, into `message`),
    // kHvNoMessage (none has it), or kHvMqConnectFailed / kHvMqOpenFailed / kHvMqGetFailed (the unit
    // is then backed out).
    int TakeMatching(const MqTarget& from, std::string_view correlId, std::string& message,
                     std::string& error);
    // Every message of the queue, browsed (MQOO_BROWSE, MQGMO_BROWSE_FIRST / _NEXT): none is taken,
    // and neither their backout counts nor the session's unit of work change. kHvOk, or a failure
    // as TakeMatching's (`messages` is then empty; the session is closed).
    int ReadAll(const MqTarget& from, std::vector<std::string>& messages, std::string& error);
    // Takes the first message off the queue without waiting, within the session's unit of work: it
    // leaves the queue only with Commit, and Backout (or Close) puts it back. Returns kHvOk (the
    // message in `message`), kHvNoMessage when none waits, kHvMessageTooLarge when the first one is
    // longer than `capacity`: taken whole all the same, within the unit of work, into `message` (the
    // caller keeps it elsewhere and commits, rather than leave it to block every message behind it),
    // with its length in `error`; left on the queue only when it is longer than MQ's longest message
    // (100 MiB) and `message` is then empty. kHvMqConnectFailed / kHvMqOpenFailed / kHvMqGetFailed
    // with MQ's codes in `error`.
    int Get(const MqTarget& from, std::size_t capacity, std::string& message, std::string& error);
    // Ends the unit of work. kHvOk (also when none is open), or kHvMqCommitFailed (MQ backed the unit
    // out: its messages are on their queues again) / kHvMqBackoutFailed, with MQ's codes in `error`.
    int Commit(std::string& error);
    int Backout(std::string& error);
    // The MsgId (MQ_MSG_ID_LENGTH bytes) of the message the last successful Get took or Put put.
    const std::string& LastMessageId() const { return lastMessageId_; }
    bool UnitOpen() const { return unitOpen_; }
    // How often the message of the last successful Get had been backed out before (MQMD BackoutCount):
    // one that comes back again and again is one the receiver cannot get past.
    MQLONG BackoutCount() const { return backoutCount_; }
    // MQ's reason code of the last call that failed (MQRC_NONE before any), which tells a condition
    // that passes (a full queue, a queue manager stopping) from a message MQ can never take.
    MQLONG LastReason() const { return lastReason_; }
    bool Connected() const { return connected_; }

    // Backs out an open unit of work, closes the queues and disconnects.
    void Close();

  private:
    int Connect(const std::string& queueManager, std::string& error);
    int OpenQueue(const MqTarget& target, bool input, MQHOBJ& hobj, MQLONG& reason, std::string& error);
    int PutOnce(const MqTarget& to, std::string_view message, bool inUnit, std::string_view correlId,
                MQLONG& reason, std::string& error);
    // One get under syncpoint into `message`, of the first message or (with `correlId`) the first
    // with that CorrelId; messages longer than kNoteCapacity are cut.
    int GetSmall(const MqTarget& from, const std::string* correlId, std::string& message, MQLONG& reason,
                 std::string& error);
    int GetOnce(const MqTarget& from, std::size_t capacity, std::string& message, MQLONG& reason,
                std::string& error);
    // The second get of a message MQ refused as longer than the buffer (MQRC_TRUNCATED_MSG_FAILED,
    // nothing taken), now with a buffer of its whole `length`.
    int TakeOversize(const MqTarget& from, MQHOBJ hobj, MQLONG length, std::size_t capacity,
                     std::string& message, MQLONG& reason, std::string& error);
    // Closes the session after a failure and returns `code`.
    int Failed(int code);

    const mqcontrol::MqEntryPoints* mq_;
    bool connected_ = false;
    MQHCONN hconn_ = 0;
    std::string queueManager_;
    std::map<std::string, MQHOBJ> queues_;  // "I:" / "O:" + queue name
    bool unitOpen_ = false;
    MQLONG backoutCount_ = 0;
    MQLONG lastReason_ = MQRC_NONE;
    std::string lastMessageId_;
    std::string buffer_;  // what MQGET writes into, kept from one get to the next
    static constexpr std::size_t kFirstGetSize = 65536;
    static constexpr std::size_t kNoteCapacity = 65536;
    static constexpr MQLONG kLongestMessage = 104857600;  // MQ's MAXMSGL at most
};

}  // namespace transport
