/*
 * Sends, takes and browses MQ messages over one connection per session, kept with its open queue
 * handles from call to call. Put and Get run one try that connects and opens the queue as needed,
 * and repeat it once if a kept connection with no open unit turns out broken. A taken message or a
 * put under syncpoint sets unitOpen_, which Commit, Backout or Close clears. Failures of MQ calls
 * mostly end in Close, so the next call starts from a fresh connection. The session's members are
 * used without a lock here, so calls on one session must not overlap.
 */
#include "transport/MqMessaging.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/StringFormat.h"
#include "transport/HvCodes.h"

namespace transport {
namespace {

// The object name is printed with an explicit length because a string_view need not end in a NUL.
std::string Codes(const char* call, std::string_view object, MQLONG cc, MQLONG rc) {
    return Format("%s %.*s failed: completion code %d, reason %d", call, static_cast<int>(object.size()),
                  object.data(), static_cast<int>(cc), static_cast<int>(rc));
}

}  // namespace

// MQCONNX is left out on purpose: Connect falls back to MQCONN when it is null.
bool HasMessagingEntryPoints(const mqcontrol::MqEntryPoints& mq) {
    return mq.MQCONN && mq.MQDISC && mq.MQOPEN && mq.MQCLOSE && mq.MQPUT && mq.MQGET;
}

// To be checked before a unit is opened: Commit and Backout call these two without a null test,
// and GetOnce and GetSmall take messages under syncpoint.
bool HasUnitOfWorkEntryPoints(const mqcontrol::MqEntryPoints& mq) {
    return mq.MQCMIT && mq.MQBACK;
}

// Ends the session whatever state it is in and leaves it ready for a new Connect. Completion codes
// are ignored, since the handles are dropped either way.
void MqSession::Close() {
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    // Entry points cleared: the library is gone and took its connections with it.
    bool usable = mq_->MQDISC != nullptr;
    // Must come before MQDISC: a normal disconnect can commit the open unit, which would lose
    // received messages nobody confirmed and send a half-finished batch.
    if (usable && unitOpen_ && mq_->MQBACK) mq_->MQBACK(hconn_, &cc, &rc);
    if (usable)
        for (auto& [name, hobj] : queues_) mq_->MQCLOSE(hconn_, &hobj, MQCO_NONE, &cc, &rc);
    if (usable && connected_) mq_->MQDISC(&hconn_, &cc, &rc);
    queues_.clear();
    connected_ = false;
    unitOpen_ = false;
    hconn_ = 0;
    queueManager_.clear();
}

// Closing also clears queueManager_ and backs out an open unit, so an error text that names the
// queue manager has to be built before this call.
int MqSession::Failed(int code) {
    Close();
    return code;
}

// Makes sure the session is connected to this queue manager. Asking for another one closes the
// present connection first, which backs out its open unit: one unit cannot span two queue
// managers.
int MqSession::Connect(const std::string& queueManager, std::string& error) {
    if (connected_ && queueManager == queueManager_) return kHvOk;
    Close();
    // One byte more than MQ's longest name and zero-filled, so a name of full length still ends in
    // a NUL. An empty name stays all zeros and selects the default queue manager.
    std::array<MQCHAR, MQ_Q_MGR_NAME_LENGTH + 1> name{};
    std::copy_n(queueManager.begin(), std::min<std::size_t>(queueManager.size(), MQ_Q_MGR_NAME_LENGTH),
                name.begin());
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    if (mq_->MQCONNX) {
        // The session may be used from more than one thread over its life (a pass on one, the next
        // on another): the handle is made shareable, each call waiting for the one before.
        MQCNO cno = {MQCNO_DEFAULT};
        cno.Options = MQCNO_HANDLE_SHARE_BLOCK;
        mq_->MQCONNX(name.data(), &cno, &hconn_, &cc, &rc);
    } else {
        mq_->MQCONN(name.data(), &hconn_, &cc, &rc);
    }
    // A warning still leaves a usable connection, so only MQCC_FAILED is an error. The reason goes
    // straight to lastReason_; the caller's own reason stays MQRC_NONE, and so a failed connect is
    // not retried by Put or Get.
    if (cc == MQCC_FAILED) {
        error = Codes("MQCONN", queueManager.empty() ? "(default queue manager)" : queueManager, cc, rc);
        lastReason_ = rc;
        hconn_ = 0;
        return kHvMqConnectFailed;
    }
    connected_ = true;
    queueManager_ = queueManager;
    return kHvOk;
}

// Returns a kept handle or opens the queue and keeps the new one until Close. The prefix separates
// handles by use: queue A can be held as "I:A" for gets and as "O:A" for puts, because a handle
// opened for one does not serve the other.
int MqSession::OpenQueue(const MqTarget& target, bool input, MQHOBJ& hobj, MQLONG& reason,
                         std::string& error) {
    std::string key = (input ? "I:" : "O:") + target.queue;
    if (auto it = queues_.find(key); it != queues_.end()) {
        hobj = it->second;
        return kHvOk;
    }
    MQOD od = {MQOD_DEFAULT};
    std::copy_n(target.queue.begin(), std::min<std::size_t>(target.queue.size(), MQ_Q_NAME_LENGTH),
                od.ObjectName);
    MQLONG options = (input ? MQOO_INPUT_AS_Q_DEF : MQOO_OUTPUT) | MQOO_FAIL_IF_QUIESCING;
    MQLONG cc = MQCC_OK;
    mq_->MQOPEN(hconn_, &od, options, &hobj, &cc, &reason);
    if (cc == MQCC_FAILED) {
        error = Codes("MQOPEN", target.queue, cc, reason);
        return kHvMqOpenFailed;
    }
    // Kept only after a successful open, so a failed one is tried afresh next time.
    queues_[key] = hobj;
    return kHvOk;
}

// One try at a put, without cleaning up after a failure: Put does that. An MQ reason other than a
// connect's comes back in `reason`, from which Put decides on a second try.
int MqSession::PutOnce(const MqTarget& to, std::string_view message, bool inUnit, std::string_view correlId,
                       MQLONG& reason, std::string& error) {
    if (int r = Connect(to.queueManager, error)) return r;
    MQHOBJ hobj = 0;
    if (int r = OpenQueue(to, false, hobj, reason, error)) return r;
    MQMD md = {MQMD_DEFAULT};
    md.Persistence = MQPER_PERSISTENT;  // a message counts as sent only once it survives a restart
    std::memcpy(md.Format, MQFMT_STRING, MQ_FORMAT_LENGTH);
    // A shorter id is filled up with the zero bytes of the default descriptor, the same padding
    // TakeMatching applies, so both sides compare equal.
    if (!correlId.empty())
        std::copy_n(correlId.begin(), std::min<std::size_t>(correlId.size(), MQ_CORREL_ID_LENGTH),
                    md.CorrelId);
    MQPMO pmo = {MQPMO_DEFAULT};
    // Outside syncpoint the put commits itself (one log write per message); within the unit many puts
    // share one commit.
    pmo.Options = inUnit ? MQPMO_SYNCPOINT : MQPMO_NO_SYNCPOINT;
    MQLONG cc = MQCC_OK;
    mq_->MQPUT(hconn_, hobj, &md, &pmo, static_cast<MQLONG>(message.size()),
               const_cast<char*>(message.data()), &cc, &reason);
    if (cc != MQCC_FAILED) {
        // Set only after a put that worked; it tells Close and Backout that there is something to
        // take back.
        if (inUnit) unitOpen_ = true;
        lastMessageId_.assign(reinterpret_cast<const char*>(md.MsgId), MQ_MSG_ID_LENGTH);  // MQ made it
        return kHvOk;
    }
    error = Codes("MQPUT", to.queue, cc, reason);
    return kHvMqPutFailed;
}

// One try at taking the first message. Suppose the size starts at 4,096, the room is 100,000 and
// the message has 20,000 bytes: the first MQGET refuses it but reports its length, the size
// becomes 20,000 and the second MQGET takes it. Beyond the room, TakeOversize takes over.
int MqSession::GetOnce(const MqTarget& from, std::size_t capacity, std::string& message, MQLONG& reason,
                       std::string& error) {
    if (int r = Connect(from.queueManager, error)) return r;
    MQHOBJ hobj = 0;
    if (int r = OpenQueue(from, true, hobj, reason, error)) return r;
    // MQ takes the buffer length as a signed 32-bit MQLONG, so a larger capacity is cut to what
    // the cast below can hold.
    std::size_t room = std::min<std::size_t>(capacity, std::numeric_limits<MQLONG>::max());
    // Most messages are small: a get starts with a buffer of modest size, kept from call to call, and
    // is made again with the full length only when the message is longer.
    std::size_t size = std::min(room, std::max(buffer_.size(), kFirstGetSize));
    MQLONG length = 0, cc = MQCC_OK;
    MQMD md = {MQMD_DEFAULT};
    // A loop rather than a single repeat, because another reader may take the message between two
    // gets and the next one in line may be longer still.
    for (;;) {
        if (buffer_.size() < size) buffer_.resize(size);
        md = MQMD{MQMD_DEFAULT};
        MQGMO gmo = {MQGMO_DEFAULT};
        gmo.Version = MQGMO_VERSION_2;  // MatchOptions: none, the first message in the queue
        gmo.MatchOptions = MQMO_NONE;
        // Within the unit of work: the message leaves the queue only with the commit. A message that
        // does not fit is refused (MQGMO_ACCEPT_TRUNCATED_MSG left out) and so stays on the queue whole.
        gmo.Options = MQGMO_NO_WAIT | MQGMO_SYNCPOINT;
        mq_->MQGET(hconn_, hobj, &md, &gmo, static_cast<MQLONG>(size), buffer_.data(), &length, &cc, &reason);
        // Goes round again only when the reported length is above the present size and within the
        // room. The size therefore grows with each round, and the loop must end.
        if (reason != MQRC_TRUNCATED_MSG_FAILED || length < 0 || static_cast<std::size_t>(length) <= size ||
            static_cast<std::size_t>(length) > room)
            break;
        size = static_cast<std::size_t>(length);
    }
    if (cc == MQCC_FAILED && reason == MQRC_NO_MSG_AVAILABLE) return kHvNoMessage;
    // Tested by reason and ahead of the completion code, because MQ reports a refused long message
    // as a warning, not as MQCC_FAILED.
    if (reason == MQRC_TRUNCATED_MSG_FAILED)
        return TakeOversize(from, hobj, length, room, message, reason, error);
    if (cc == MQCC_FAILED) {
        error = Codes("MQGET", from.queue, cc, reason);
        return kHvMqGetFailed;
    }
    unitOpen_ = true;
    backoutCount_ = md.BackoutCount;
    lastMessageId_.assign(reinterpret_cast<const char*>(md.MsgId), MQ_MSG_ID_LENGTH);
    message.assign(buffer_.data(),
                   std::min<std::size_t>(static_cast<std::size_t>(std::max<MQLONG>(length, 0)), size));
    return kHvOk;
}

// Takes a message longer than the caller's capacity. kHvMessageTooLarge is returned both when the
// message was taken and when its length is out of range and it was left on the queue; `message` is
// filled only in the first case.
int MqSession::TakeOversize(const MqTarget& from, MQHOBJ hobj, MQLONG length, std::size_t capacity,
                            std::string& message, MQLONG& reason, std::string& error) {
    if (length <= 0 || length > kLongestMessage) {
        error =
            Format("message of %d bytes on %s does not fit the receive buffer of %zu bytes; it stays queued",
                   static_cast<int>(length), from.queue.c_str(), capacity);
        return kHvMessageTooLarge;
    }
    // A buffer of its own, so that one huge message does not enlarge the buffer_ the session
    // keeps.
    std::string whole(static_cast<std::size_t>(length), '\0');
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Version = MQGMO_VERSION_2;  // MatchOptions: none, the first message in the queue
    gmo.MatchOptions = MQMO_NONE;
    gmo.Options = MQGMO_NO_WAIT | MQGMO_SYNCPOINT;
    MQLONG got = 0, cc = MQCC_OK;
    mq_->MQGET(hconn_, hobj, &md, &gmo, length, whole.data(), &got, &cc, &reason);
    if (cc == MQCC_FAILED && reason == MQRC_NO_MSG_AVAILABLE) return kHvNoMessage;  // taken meanwhile
    if (cc == MQCC_FAILED) {
        error = Codes("MQGET", from.queue, cc, reason);
        return kHvMqGetFailed;
    }
    unitOpen_ = true;
    backoutCount_ = md.BackoutCount;
    lastMessageId_.assign(reinterpret_cast<const char*>(md.MsgId), MQ_MSG_ID_LENGTH);
    // Cut to what this get delivered, which may be a different and shorter message if another
    // reader took the first one.
    whole.resize(static_cast<std::size_t>(std::clamp<MQLONG>(got, 0, length)));
    message = std::move(whole);
    error = Format("message of %zu bytes on %s is longer than the receive buffer of %zu bytes; taken whole",
                   message.size(), from.queue.c_str(), capacity);
    return kHvMessageTooLarge;
}

int MqSession::Put(const MqTarget& to, std::string_view message, std::string& error, bool inUnit,
                   std::string_view correlId) {
    // A length of 2,147,483,648 would turn negative in the cast to MQLONG, so it is refused before
    // any MQ call.
    if (message.size() > static_cast<std::size_t>(std::numeric_limits<MQLONG>::max())) {
        error = "message too long for MQPUT";
        lastReason_ = MQRC_MSG_TOO_BIG_FOR_Q_MGR;
        return kHvMqPutFailed;
    }
    // A connection kept from an earlier call may have been broken meanwhile (the queue manager was
    // restarted): the call is made once more on a new one. Nothing was put by the failed try.
    for (int attempt = 0;; ++attempt) {
        // Worked out before the try, since Connect changes connected_. With a unit open there is
        // no second try: if the connection broke at the third put, the first two would be gone and
        // a later commit would send the third alone.
        bool reused = connected_ && to.queueManager == queueManager_ && !unitOpen_;
        MQLONG reason = MQRC_NONE;
        int r = PutOnce(to, message, inUnit, correlId, reason, error);
        if (r == kHvOk) return kHvOk;
        // Still MQRC_NONE when the connect failed; Connect has then stored the reason itself, and
        // it must not be overwritten.
        if (reason != MQRC_NONE) lastReason_ = reason;
        Close();
        if (!(reused && reason == MQRC_CONNECTION_BROKEN && attempt == 0)) return r;
    }
}

// Takes one message into the unit of work, opening a unit if there is none. `message` is emptied
// first, so a failure does not leave the previous message in it.
int MqSession::Get(const MqTarget& from, std::size_t capacity, std::string& message, std::string& error) {
    message.clear();
    for (int attempt = 0;; ++attempt) {
        // Not with a unit open: its messages went back to their queue with the broken connection.
        bool reused = connected_ && from.queueManager == queueManager_ && !unitOpen_;
        MQLONG reason = MQRC_NONE;
        int r = GetOnce(from, capacity, message, reason, error);
        // These results keep the connection: an empty queue is no failure, and closing after a
        // long message was taken would back it out before the caller could commit.
        if (r == kHvOk || r == kHvNoMessage || (r == kHvMessageTooLarge && unitOpen_)) return r;
        if (reason != MQRC_NONE) lastReason_ = reason;
        Close();
        if (!(reused && reason == MQRC_CONNECTION_BROKEN && attempt == 0)) return r;
    }
}

// Without an open unit this succeeds without calling MQ. After a successful commit the connection
// and queue handles stay for the next call.
int MqSession::Commit(std::string& error) {
    if (!unitOpen_) return kHvOk;
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    mq_->MQCMIT(hconn_, &cc, &rc);
    // Cleared before the result is looked at, so that Close on the failure path does not call
    // MQBACK for a unit already ended.
    unitOpen_ = false;
    // Stricter than the other calls, which accept warnings: MQ can report a unit it backed out
    // instead of committing as a mere warning.
    if (cc == MQCC_OK) return kHvOk;
    lastReason_ = rc;
    error = Codes("MQCMIT", queueManager_, cc, rc);
    return Failed(kHvMqCommitFailed);
}

// MQ raises the backout count of each message put back, and GetOnce reads that count when the
// message is taken again.
int MqSession::Backout(std::string& error) {
    if (!unitOpen_) return kHvOk;
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    mq_->MQBACK(hconn_, &cc, &rc);
    unitOpen_ = false;
    if (cc == MQCC_OK) return kHvOk;
    lastReason_ = rc;
    error = Codes("MQBACK", queueManager_, cc, rc);
    return Failed(kHvMqBackoutFailed);
}

// Takes one short message in a single get, the one with the given id or, with a null `correlId`,
// the first in the queue. It leaves backoutCount_ and lastMessageId_ alone, so they do not
// describe a note taken here.
int MqSession::GetSmall(const MqTarget& from, const std::string* correlId, std::string& message,
                        MQLONG& reason, std::string& error) {
    if (int r = Connect(from.queueManager, error)) return r;
    MQHOBJ hobj = 0;
    if (int r = OpenQueue(from, true, hobj, reason, error)) return r;
    if (buffer_.size() < kNoteCapacity) buffer_.resize(kNoteCapacity);
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Version = MQGMO_VERSION_2;
    gmo.MatchOptions = correlId ? MQMO_MATCH_CORREL_ID : MQMO_NONE;
    if (correlId)
        std::copy_n(correlId->begin(), std::min<std::size_t>(correlId->size(), MQ_CORREL_ID_LENGTH),
                    md.CorrelId);
    // a note longer than the buffer is not one this station wrote: it is taken cut, and not understood
    gmo.Options = MQGMO_NO_WAIT | MQGMO_SYNCPOINT | MQGMO_ACCEPT_TRUNCATED_MSG;
    MQLONG length = 0, cc = MQCC_OK;
    mq_->MQGET(hconn_, hobj, &md, &gmo, static_cast<MQLONG>(kNoteCapacity), buffer_.data(), &length, &cc,
               &reason);
    if (cc == MQCC_FAILED && reason == MQRC_NO_MSG_AVAILABLE) return kHvNoMessage;
    if (cc == MQCC_FAILED) {
        error = Codes("MQGET", from.queue, cc, reason);
        return kHvMqGetFailed;
    }
    unitOpen_ = true;
    // For a cut message MQ reports the full length, not the copied one: with a capacity of 1,000
    // and a message of 1,500 bytes, only 1,000 may be read from the buffer.
    message.assign(buffer_.data(), std::min<std::size_t>(
                                       static_cast<std::size_t>(std::max<MQLONG>(length, 0)), kNoteCapacity));
    return kHvOk;
}

// Removes the message with this id within the unit of work; kHvNoMessage means there was none and
// keeps the session. Other failures close it without a second try, which also backs out whatever
// the unit already held.
int MqSession::TakeMatching(const MqTarget& from, std::string_view correlId, std::string& message,
                            std::string& error) {
    message.clear();
    std::string id(correlId.substr(0, MQ_CORREL_ID_LENGTH));
    // MQ compares all 24 bytes of the id, so a key of 5 bytes is followed by 19 zero bytes.
    id.resize(MQ_CORREL_ID_LENGTH, '\0');
    MQLONG reason = MQRC_NONE;
    int r = GetSmall(from, &id, message, reason, error);
    if (r == kHvOk || r == kHvNoMessage) return r;
    if (reason != MQRC_NONE) lastReason_ = reason;
    return Failed(r);
}

// Copies the queue's messages in browse order, each cut to kNoteCapacity. A failure closes the
// session and so does back out a unit that was open on it.
int MqSession::ReadAll(const MqTarget& from, std::vector<std::string>& messages, std::string& error) {
    messages.clear();
    MQLONG reason = MQRC_NONE;
    if (int r = Connect(from.queueManager, error)) return Failed(r);
    // Browsed, not taken: the messages stay as they are, their backout counts too, and a unit of
    // work open on the session is not touched.
    MQHOBJ hobj = 0;
    // Browsing needs a handle of its own, opened with MQOO_BROWSE, hence a third prefix beside
    // those of OpenQueue.
    if (auto it = queues_.find("B:" + from.queue); it != queues_.end()) {
        hobj = it->second;
    } else {
        MQOD od = {MQOD_DEFAULT};
        std::copy_n(from.queue.begin(), std::min<std::size_t>(from.queue.size(), MQ_Q_NAME_LENGTH),
                    od.ObjectName);
        MQLONG cc = MQCC_OK;
        mq_->MQOPEN(hconn_, &od, MQOO_BROWSE | MQOO_FAIL_IF_QUIESCING, &hobj, &cc, &reason);
        if (cc == MQCC_FAILED) {
            error = Codes("MQOPEN", from.queue, cc, reason);
            lastReason_ = reason;
            return Failed(kHvMqOpenFailed);
        }
        queues_["B:" + from.queue] = hobj;
    }
    if (buffer_.size() < kNoteCapacity) buffer_.resize(kNoteCapacity);
    // The first get must ask for the first message explicitly: a kept handle still has its browse
    // cursor where the last call left it, at the end, and would find nothing more.
    for (bool first = true;; first = false) {
        MQMD md = {MQMD_DEFAULT};
        MQGMO gmo = {MQGMO_DEFAULT};
        gmo.Version = MQGMO_VERSION_2;
        gmo.MatchOptions = MQMO_NONE;
        gmo.Options = MQGMO_NO_WAIT | MQGMO_NO_SYNCPOINT | MQGMO_ACCEPT_TRUNCATED_MSG |
                      (first ? MQGMO_BROWSE_FIRST : MQGMO_BROWSE_NEXT);
        MQLONG length = 0, cc = MQCC_OK;
        mq_->MQGET(hconn_, hobj, &md, &gmo, static_cast<MQLONG>(kNoteCapacity), buffer_.data(), &length, &cc,
                   &reason);
        // The normal end of the loop; an empty queue thus gives kHvOk and an empty list.
        if (cc == MQCC_FAILED && reason == MQRC_NO_MSG_AVAILABLE) return kHvOk;
        if (cc == MQCC_FAILED) {
            // Drops what was read so far, so that a partial list cannot be mistaken for the whole
            // queue.
            messages.clear();
            error = Codes("MQGET", from.queue, cc, reason);
            lastReason_ = reason;
            return Failed(kHvMqGetFailed);
        }
        messages.emplace_back(
            buffer_.data(),
            std::min<std::size_t>(static_cast<std::size_t>(std::max<MQLONG>(length, 0)), kNoteCapacity));
    }
}

}  // namespace transport
