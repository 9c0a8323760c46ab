#include "transport/MqMessaging.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "log/HVLog.h"
#include "transport/HvCodes.h"

namespace transport {
namespace {

std::string Codes(const char* call, std::string_view object, MQLONG cc, MQLONG rc) {
    return Format("%s %.*s failed: completion code %d, reason %d", call, static_cast<int>(object.size()),
                  object.data(), static_cast<int>(cc), static_cast<int>(rc));
}

// A connection and an open queue that are given back on every way out.
class OpenQueue {
  public:
    OpenQueue(const mqcontrol::MqEntryPoints& mq) : mq_(mq) {}
    ~OpenQueue() {
        MQLONG cc = MQCC_OK, rc = MQRC_NONE;
        if (hobj_ != 0) mq_.MQCLOSE(hconn_, &hobj_, MQCO_NONE, &cc, &rc);
        if (connected_) mq_.MQDISC(&hconn_, &cc, &rc);
    }
    OpenQueue(const OpenQueue&) = delete;
    OpenQueue& operator=(const OpenQueue&) = delete;

    int Open(const MqTarget& target, MQLONG options, std::string& error) {
        std::array<MQCHAR, MQ_Q_MGR_NAME_LENGTH + 1> name{};
        std::copy_n(target.queueManager.begin(),
                    std::min<std::size_t>(target.queueManager.size(), MQ_Q_MGR_NAME_LENGTH), name.begin());
        MQLONG cc = MQCC_OK, rc = MQRC_NONE;
        mq_.MQCONN(name.data(), &hconn_, &cc, &rc);
        if (cc == MQCC_FAILED) {
            error =
                Codes("MQCONN", target.queueManager.empty() ? "(default queue manager)" : target.queueManager,
                      cc, rc);
            return kHvMqConnectFailed;
        }
        connected_ = true;
        MQOD od{};
        od.ObjectType = MQOT_Q;
        std::copy_n(target.queue.begin(), std::min<std::size_t>(target.queue.size(), MQ_Q_NAME_LENGTH),
                    od.ObjectName);
        mq_.MQOPEN(hconn_, &od, options, &hobj_, &cc, &rc);
        if (cc == MQCC_FAILED) {
            hobj_ = 0;
            error = Codes("MQOPEN", target.queue, cc, rc);
            return kHvMqOpenFailed;
        }
        return kHvOk;
    }
    MQHCONN Connection() const { return hconn_; }
    MQHOBJ Object() const { return hobj_; }

  private:
    const mqcontrol::MqEntryPoints& mq_;
    MQHCONN hconn_ = 0;
    MQHOBJ hobj_ = 0;
    bool connected_ = false;
};

}  // namespace

bool HasMessagingEntryPoints(const mqcontrol::MqEntryPoints& mq) {
    return mq.MQCONN && mq.MQDISC && mq.MQOPEN && mq.MQCLOSE && mq.MQPUT && mq.MQGET;
}

int PutMessage(const mqcontrol::MqEntryPoints& mq, const MqTarget& to, std::string_view message,
               std::string& error) {
    if (message.size() > static_cast<std::size_t>(std::numeric_limits<MQLONG>::max())) {
        error = "message too long for MQPUT";
        return kHvMqPutFailed;
    }
    OpenQueue q(mq);
    if (int r = q.Open(to, MQOO_OUTPUT | MQOO_FAIL_IF_QUIESCING, error)) return r;
    MQMD md{};
    md.Persistence = MQPER_PERSISTENT;  // a message counts as sent only once it survives a restart
    std::memcpy(md.Format, "MQSTR   ", MQ_FORMAT_LENGTH);
    MQPMO pmo{};
    pmo.Options = MQPMO_NO_SYNCPOINT;  // committed by the put itself: nothing to commit or back out later
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    mq.MQPUT(q.Connection(), q.Object(), &md, &pmo, static_cast<MQLONG>(message.size()),
             const_cast<char*>(message.data()), &cc, &rc);
    if (cc == MQCC_FAILED) {
        error = Codes("MQPUT", to.queue, cc, rc);
        return kHvMqPutFailed;
    }
    return kHvOk;
}

int GetMessage(const mqcontrol::MqEntryPoints& mq, const MqTarget& from, std::size_t capacity,
               std::string& message, std::string& error) {
    message.clear();
    OpenQueue q(mq);
    if (int r = q.Open(from, MQOO_INPUT_AS_Q_DEF | MQOO_FAIL_IF_QUIESCING, error)) return r;
    std::size_t room = std::min<std::size_t>(capacity, std::numeric_limits<MQLONG>::max());
    std::string buffer(room, '\0');
    MQMD md{};  // no message or correlation id: the first message in the queue
    MQGMO gmo{};
    // No unit of work: the get removes the message exactly when it hands it over. A message that does
    // not fit is refused (MQGMO_ACCEPT_TRUNCATED_MSG left out) and so stays on the queue whole.
    gmo.Options = MQGMO_NO_WAIT | MQGMO_NO_SYNCPOINT;
    MQLONG length = 0, cc = MQCC_OK, rc = MQRC_NONE;
    mq.MQGET(q.Connection(), q.Object(), &md, &gmo, static_cast<MQLONG>(room), buffer.data(), &length, &cc,
             &rc);
    if (cc == MQCC_FAILED && rc == MQRC_NO_MSG_AVAILABLE) return kHvNoMessage;
    if (rc == MQRC_TRUNCATED_MSG_FAILED) {
        error =
            Format("message of %d bytes on %s does not fit the receive buffer of %zu bytes; it stays queued",
                   static_cast<int>(length), from.queue.c_str(), room);
        return kHvMessageTooLarge;
    }
    if (cc == MQCC_FAILED) {
        error = Codes("MQGET", from.queue, cc, rc);
        return kHvMqGetFailed;
    }
    buffer.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<MQLONG>(length, 0)), room));
    message = std::move(buffer);
    return kHvOk;
}

}  // namespace transport
