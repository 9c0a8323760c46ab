/*
 * Answers the station's waiting messages with signed receipts over one MQ connection that stays
 * open between calls. HandleWaiting connects if needed, looks at the channel once and then repeats
 * HandleOne until the input queue is empty. HandleOne gets a message, has ReceiptBuilder judge it
 * and lay out the receipts, signs and puts them, and commits the lot as one unit of work. A
 * negative result drops the connection, so the next call begins afresh. Handles, buffer and
 * connection flag are shared without a lock, so calls on one object must not overlap.
 */
#include "peer/DataCentre.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "log/HVLog.h"
#include "message/Header.h"
#include "peer/ReceiptBuilder.h"
#include "platform/FileSystem.h"

namespace peer {
namespace {

// Size in bytes of the receive buffer. A longer message makes MQGET complete with a warning
// instead of OK, which HandleOne returns as kPeerMqFailed.
constexpr std::size_t kMessageCapacity = 4194304;

// MQ name fields have a fixed width and need no terminator: a shorter name keeps the field's
// initial zeros behind it, a longer one is cut at `width`.
void CopyName(std::string_view name, MQCHAR* field, std::size_t width) {
    std::memcpy(field, name.data(), std::min(name.size(), width));
}

// Fourteen digits without separators: 5 March 2024, 07:08:09 becomes 20240305070809.
std::string TimeStamp(const platform::LocalTime& t) {
    return Format("%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

DataCentre::DataCentre(const PeerConfig& config, const mqcontrol::MqEntryPoints& mq,
                       transport::CardInterface& key, std::string pin, std::string stationCertificate,
                       const platform::Clock& clock)
    : config_(config), mq_(mq), signer_(key), pin_(std::move(pin)), clock_(clock) {
    std::string why;
    stationKey_.Load(stationCertificate, why);  // a bad certificate: every message fails its check
}

DataCentre::~DataCentre() {
    // Goes first so that open work is backed out before the signer and the PIN are cleared.
    Disconnect();
    signer_.ClearSignEnv();
    // OPENSSL_cleanse rather than memset, which a compiler may drop for memory that is about to be
    // freed.
    OPENSSL_cleanse(pin_.data(), pin_.size());
}

int DataCentre::Connect() {
    if (connected_) return 0;
    std::string name = config_.queueManager;
    // MQCONN reads a fixed-width name without looking for a terminator, so the string is padded
    // with blanks to the full width.
    name.resize(MQ_Q_MGR_NAME_LENGTH, ' ');
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    mq_.MQCONN(name.data(), &hconn_, &cc, &rc);
    // A warning passes as success, since MQ returns a usable handle with it, for instance when
    // already connected.
    if (cc == MQCC_FAILED) {
        HVLog(kPeerLogModule, "MQCONN %s failed: reason %d", config_.queueManager.c_str(),
              static_cast<int>(rc));
        return kPeerMqFailed;
    }
    // Set before the queues are opened: Disconnect does nothing while this is false, and a failed
    // open below relies on it to end the connection.
    connected_ = true;
    auto open = [&](const std::string& queue, MQLONG options, MQHOBJ& hobj) {
        MQOD od = {MQOD_DEFAULT};
        CopyName(queue, od.ObjectName, MQ_Q_NAME_LENGTH);
        // MQOO_FAIL_IF_QUIESCING makes the open fail while the queue manager is shutting down,
        // instead of holding that up.
        mq_.MQOPEN(hconn_, &od, options | MQOO_FAIL_IF_QUIESCING, &hobj, &cc, &rc);
        if (cc == MQCC_FAILED)
            HVLog(kPeerLogModule, "MQOPEN %s failed: reason %d", queue.c_str(), static_cast<int>(rc));
        return cc != MQCC_FAILED;
    };
    if (!open(config_.transmissionQueue, MQOO_INPUT_AS_Q_DEF, input_) ||
        !open(config_.replyQueue, MQOO_OUTPUT, output_)) {
        Disconnect();
        return kPeerMqFailed;
    }
    return 0;
}

void DataCentre::Disconnect() {
    // Makes repeated calls harmless: a failed HandleWaiting may already have disconnected before
    // the destructor gets here.
    if (!connected_ || !mq_.MQDISC) return;
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    mq_.MQBACK(hconn_, &cc, &rc);  // nothing half-answered is ever committed by the disconnect
    mq_.MQDISC(&hconn_, &cc, &rc);
    connected_ = false;
    // MQDISC closes the queues as well, so the old object handles mean nothing on the next
    // connection.
    input_ = output_ = 0;
}

bool DataCentre::ChannelRunning() {
    if (config_.channel.empty()) return true;
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    MQHBAG admin = MQHB_UNUSABLE_HBAG, response = MQHB_UNUSABLE_HBAG;
    mq_.mqCreateBag(MQCBO_ADMIN_BAG, &admin, &cc, &rc);
    mq_.mqCreateBag(MQCBO_ADMIN_BAG, &response, &cc, &rc);
    std::string channel = config_.channel;
    mq_.mqAddString(admin, MQCACH_CHANNEL_NAME, MQBL_NULL_TERMINATED, channel.data(), &cc, &rc);
    // Sends the inquiry to the queue manager's command server and waits for the reply. The two
    // MQHO_NONE arguments select the default command queue and a temporary reply queue.
    mq_.mqExecute(hconn_, MQCMD_INQUIRE_CHANNEL_STATUS, MQHB_NONE, admin, response, MQHO_NONE, MQHO_NONE, &cc,
                  &rc);
    // Starting from inactive means that a failed inquiry, or a channel without a status record,
    // reads as not running.
    MQLONG status = MQCHS_INACTIVE;
    if (cc == MQCC_OK) {
        MQHBAG item = MQHB_UNUSABLE_HBAG;
        // Each reply message arrives as a bag nested in the response bag; index 0 is the first.
        // Deleting the response bag below removes the nested one too.
        mq_.mqInquireBag(response, MQHA_BAG_HANDLE, 0, &item, &cc, &rc);
        if (cc == MQCC_OK) mq_.mqInquireInteger(item, MQIACH_CHANNEL_STATUS, MQIND_NONE, &status, &cc, &rc);
    }
    mq_.mqDeleteBag(&response, &cc, &rc);
    mq_.mqDeleteBag(&admin, &cc, &rc);
    return status == MQCHS_RUNNING;
}

int DataCentre::HandleWaiting(PeerSummary& summary) {
    if (int r = Connect()) return r;
    if (!ChannelRunning()) {
        summary.channelDown = true;
        return kPeerDone;
    }
    for (;;) {
        int r = HandleOne(summary);
        if (r == 0) return kPeerDone;
        if (r < 0) {
            // Backs out whatever is uncommitted and lets the next call reconnect, for example
            // after a restart of the queue manager.
            Disconnect();
            return r;
        }
    }
}

int DataCentre::HandleOne(PeerSummary& summary) {
    MQLONG cc = MQCC_OK, rc = MQRC_NONE, length = 0;
    // Must be fresh for each get: MQGET writes the message and correlation IDs into it, and
    // reusing them would match just that same message.
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    // NO_WAIT returns at once on an empty queue. SYNCPOINT keeps the message recoverable until
    // MQCMIT, so a back-out returns it to the queue.
    gmo.Options = MQGMO_NO_WAIT | MQGMO_SYNCPOINT;
    buffer_.resize(kMessageCapacity);
    mq_.MQGET(hconn_, input_, &md, &gmo, static_cast<MQLONG>(buffer_.size()), buffer_.data(), &length, &cc,
              &rc);
    if (cc == MQCC_FAILED && rc == MQRC_NO_MSG_AVAILABLE) return 0;
    // Warnings count as failures here, so the code below sees complete messages whose length fits
    // the buffer.
    if (cc != MQCC_OK) {
        HVLog(kPeerLogModule, "MQGET %s failed: completion code %d, reason %d",
              config_.transmissionQueue.c_str(), static_cast<int>(cc), static_cast<int>(rc));
        return kPeerMqFailed;
    }
    std::string received(buffer_.data(), static_cast<std::size_t>(length));
    ++summary.taken;
    Judgement judgement = JudgeMessage(received, stationKey_);
    // For a blank name find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty
    // string.
    std::string name = judgement.fileName.substr(0, judgement.fileName.find_last_not_of(' ') + 1);
    std::vector<std::string> types = ReceiptTypes(judgement);
    if (types.empty()) {
        // No receipt type can answer it: kept for whoever looks after the data centre.
        std::string dir = config_.keyDirectory + "unanswered" + platform::kPathSep;
        platform::CreateDirectories(dir);
        // The running count separates messages kept within the same second of one run: the third
        // taken might become 20240305070809-3.msg.
        std::string file = dir + Format("%s-%d.msg", TimeStamp(clock_.LocalNow()).c_str(), summary.taken);
        // Written before the commit that removes the message from the queue; if writing fails, the
        // message is backed out instead of lost.
        if (int e = platform::CreateFileDurably(file, received)) {
            HVLog(kPeerLogModule, "cannot keep an unanswered message in %s: %s", file.c_str(),
                  platform::ErrorText(e).c_str());
            mq_.MQBACK(hconn_, &cc, &rc);
            return kPeerMqFailed;
        }
        ++summary.unanswered;
        HVLog(kPeerLogModule, "%s: %s, kept in %s", name.c_str(), judgement.reason.c_str(), file.c_str());
    }
    // Taken once, so that the receipts of one message carry the same time.
    std::string stamp = TimeStamp(clock_.LocalNow());
    for (const std::string& type : types) {
        std::string receipt = ReceiptMessage(judgement, type, config_.senderId, stamp,
                                             ReceiptBody(received, judgement, type, stamp));
        std::string signature;
        std::size_t size = message::Span(message::HeadField::Signature).length;
        int s = signer_.ChangeSign(message::SignedPart(receipt), signature, size, pin_);
        if (s < 0) {
            HVLog(kPeerLogModule, "the data centre's key did not sign: ChangeSign %d", s);
            // Undoes the get together with any receipt already put for this message, so the
            // station never sees a partial set.
            mq_.MQBACK(hconn_, &cc, &rc);
            return kPeerSignFailed;
        }
        message::PlaceSignature(receipt, std::string_view(signature).substr(0, size));
        MQMD out = {MQMD_DEFAULT};
        out.Persistence = MQPER_PERSISTENT;
        // Eight characters padded with blanks, without a terminator. MQSTR marks the data as text,
        // which lets MQ convert it between character sets.
        std::memcpy(out.Format, "MQSTR   ", MQ_FORMAT_LENGTH);
        MQPMO pmo = {MQPMO_DEFAULT};
        // Keeps the receipt invisible to the station until MQCMIT.
        pmo.Options = MQPMO_SYNCPOINT;
        mq_.MQPUT(hconn_, output_, &out, &pmo, static_cast<MQLONG>(receipt.size()), receipt.data(), &cc, &rc);
        if (cc == MQCC_FAILED) {
            HVLog(kPeerLogModule, "MQPUT %s failed: reason %d", config_.replyQueue.c_str(),
                  static_cast<int>(rc));
            mq_.MQBACK(hconn_, &cc, &rc);
            return kPeerMqFailed;
        }
    }
    // Completes the get and the puts together; with no receipt types it just takes the kept
    // message off the queue.
    mq_.MQCMIT(hconn_, &cc, &rc);
    if (cc != MQCC_OK) {
        HVLog(kPeerLogModule, "MQCMIT failed: reason %d", static_cast<int>(rc));
        // No MQBACK is needed here, because HandleWaiting answers a negative result with
        // Disconnect, which backs out.
        return kPeerMqFailed;
    }
    summary.receipts += static_cast<int>(types.size());
    // The conditional yields the counter itself, so one of the two is incremented. Messages
    // without a receipt type are in `unanswered` instead.
    if (!types.empty()) ++(judgement.accepted ? summary.accepted : summary.rejected);
    std::string answer;
    for (const auto& t : types) answer += (answer.empty() ? "" : " ") + t;
    // An accepted ENT message reads "name: 受理 -> ENT201 ENT301"; a rejected one shows 退单, the
    // reason in brackets and its own receipt types.
    std::string line = name + ": " +
                       (types.empty()        ? "未答复"
                        : judgement.accepted ? "受理"
                                             : "退单") +
                       (judgement.accepted ? "" : "（" + judgement.reason + "）") +
                       (answer.empty() ? "" : " -> " + answer);
    HVLog(kPeerLogModule, "%s", line.c_str());
    if (report) report(line);
    return 1;
}

}  // namespace peer
