#include "peer/DataCentre.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "log/HVLog.h"
#include "message/Header.h"
#include "platform/FileSystem.h"
#include "platform/StringFormat.h"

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

int DataCentre::HandleWaiting(PeerSummary& summary, std::size_t batchMessages) {
    if (int r = Connect()) return r;
    if (!ChannelRunning()) {
        summary.channelDown = true;
        return kPeerDone;
    }
    for (;;) {
        int r = HandleBatch(std::max<std::size_t>(batchMessages, 1), summary);
        if (r == 0) return kPeerDone;
        if (r < 0) {
            Disconnect();
            return r;
        }
    }
}

int DataCentre::TakeBatch(std::size_t limit, PeerSummary& summary) {
    batch_.clear();
    std::size_t bytes = 0;
    while (batch_.size() < limit && bytes < kPeerBatchBytes) {
        MQLONG cc = MQCC_OK, rc = MQRC_NONE, length = 0;
        MQMD md = {MQMD_DEFAULT};
        MQGMO gmo = {MQGMO_DEFAULT};
        gmo.Options = MQGMO_NO_WAIT | MQGMO_SYNCPOINT;
        buffer_.resize(kMessageCapacity);
        mq_.MQGET(hconn_, input_, &md, &gmo, static_cast<MQLONG>(buffer_.size()), buffer_.data(), &length,
                  &cc, &rc);
        if (cc == MQCC_FAILED && rc == MQRC_NO_MSG_AVAILABLE) break;
        if (cc != MQCC_OK) {
            HVLog(kPeerLogModule, "MQGET %s failed: completion code %d, reason %d",
                  config_.transmissionQueue.c_str(), static_cast<int>(cc), static_cast<int>(rc));
            mq_.MQBACK(hconn_, &cc, &rc);
            return kPeerMqFailed;
        }
        Answer& a = batch_.emplace_back();
        a.received.assign(buffer_.data(), static_cast<std::size_t>(length));
        // the time a message was taken, as when each was answered on its own
        a.stamp = TimeStamp(clock_.LocalNow());
        bytes += a.received.size();
        ++summary.taken;
    }
    return static_cast<int>(batch_.size());
}

void DataCentre::Judge(Answer& a, bool signAhead, std::mutex* keyInUse) {
    constexpr std::size_t kSignatureField = message::Span(message::HeadField::Signature).length;
    a.judgement = JudgeMessage(a.received, stationKey_);
    a.types = ReceiptTypes(a.judgement);
    for (const std::string& type : a.types) {
        a.receipts.push_back(ReceiptMessage(a.judgement, type, config_.senderId, a.stamp,
                                            ReceiptBody(a.received, a.judgement, type, a.stamp)));
        auto& answer = a.signedAhead.emplace_back();
        if (!signAhead) continue;
        std::unique_lock one(*keyInUse, std::defer_lock);
        if (!signer_.SignsConcurrently()) one.lock();
        answer = signer_.SignAhead(message::SignedPart(a.receipts.back()), kSignatureField);
    }
}

namespace {

// Helper threads that judge a batch's messages in the order of their index while the caller answers
// them one after another as each is ready: the signature checks of the batch run beside its puts.
class BatchJudges {
  public:
    BatchJudges(std::size_t count, std::function<void(std::size_t)> judge)
        : judge_(std::move(judge)), done_(count, 0) {
        // as many threads as the machine has to spare, none for a few messages
        constexpr std::size_t kPerThread = 16;
        constexpr std::size_t kMostThreads = 8;
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t threads = std::min({kMostThreads, cores - 1, count / kPerThread});
        for (std::size_t t = 0; t < threads; ++t) {
            try {
                helpers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // fewer helpers, or none: the caller judges what is left
            }
        }
    }
    ~BatchJudges() { StopHelpers(); }
    // Ends the helpers once each has finished the message it judges; the caller judges the rest.
    void StopHelpers() {
        stop_ = true;
        for (std::thread& h : helpers_) h.join();
        helpers_.clear();
    }
    BatchJudges(const BatchJudges&) = delete;
    BatchJudges& operator=(const BatchJudges&) = delete;

    // Returns once message i is judged, judging it here when no helper has taken it up.
    void WaitFor(std::size_t i) {
        for (;;) {
            {
                std::lock_guard g(lock_);
                if (done_[i]) return;
            }
            if (next_.load() > i) break;  // taken up by a helper
            if (std::size_t j = Claim(); j < done_.size()) Judged(j);
        }
        std::unique_lock g(lock_);
        changed_.wait(g, [&] { return done_[i] != 0; });
    }

  private:
    // The next message nobody judges yet.
    std::size_t Claim() { return next_.fetch_add(1); }
    void Judged(std::size_t i) {
        judge_(i);
        {
            std::lock_guard g(lock_);
            done_[i] = 1;
        }
        changed_.notify_all();
    }
    void Work() {
        for (std::size_t i; !stop_ && (i = Claim()) < done_.size();) Judged(i);
    }

    std::function<void(std::size_t)> judge_;
    std::vector<char> done_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::thread> helpers_;
};

}  // namespace

int DataCentre::HandleBatch(std::size_t limit, PeerSummary& summary) {
    const int taken = summary.taken;
    int n = TakeBatch(limit, summary);
    if (n <= 0) return n;
    // The key signs ahead only once its environment is open (opening it presents the PIN, which only a
    // receipt's own turn does), one signature at a time unless the key signs concurrently; ChangeSign
    // takes each answer at its receipt's turn and tells a failure there, as if it had just asked.
    const bool signAhead = signer_.EnvironmentOpen();
    std::mutex keyInUse;
    PeerSummary counted;
    {
        BatchJudges judges(batch_.size(), [&](std::size_t i) { Judge(batch_[i], signAhead, &keyInUse); });
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            judges.WaitFor(i);
            // A signature that failed ahead has ChangeSign ask the key again (perhaps opening it
            // anew): nobody else may ask it meanwhile.
            for (const auto& ahead : batch_[i].signedAhead)
                if (ahead && ahead->code != transport::kSpcOk) judges.StopHelpers();
            if (int r = PutAnswer(batch_[i], taken + static_cast<int>(i) + 1, counted); r < 0) {
                MQLONG cc = MQCC_OK, rc = MQRC_NONE;
                mq_.MQBACK(hconn_, &cc, &rc);
                return r;
            }
        }
    }
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    mq_.MQCMIT(hconn_, &cc, &rc);
    if (cc != MQCC_OK) {
        HVLog(kPeerLogModule, "MQCMIT failed: reason %d", static_cast<int>(rc));
        return kPeerMqFailed;
    }
    summary.receipts += counted.receipts;
    summary.accepted += counted.accepted;
    summary.rejected += counted.rejected;
    summary.unanswered += counted.unanswered;
    // told once the answers are committed: a line on the terminal is an answer the station will get
    for (const Answer& a : batch_) {
        std::string name = a.judgement.fileName.substr(0, a.judgement.fileName.find_last_not_of(' ') + 1);
        std::string answer;
        for (const auto& t : a.types) answer += (answer.empty() ? "" : " ") + t;
        std::string line = name + ": " +
                           (a.types.empty()        ? "未答复"
                            : a.judgement.accepted ? "受理"
                                                   : "退单") +
                           (a.judgement.accepted ? "" : "（" + a.judgement.reason + "）") +
                           (answer.empty() ? "" : " -> " + answer);
        HVLog(kPeerLogModule, "%s", line.c_str());
        if (report) report(line);
    }
    return n;
}

int DataCentre::PutAnswer(Answer& a, int taken, PeerSummary& summary) {
    MQLONG cc = MQCC_OK, rc = MQRC_NONE;
    if (a.types.empty()) {
        // No receipt type can answer it: kept for whoever looks after the data centre.
        std::string name = a.judgement.fileName.substr(0, a.judgement.fileName.find_last_not_of(' ') + 1);
        std::string dir = config_.keyDirectory + "unanswered" + platform::kPathSep;
        platform::CreateDirectories(dir);
        std::string file = dir + Format("%s-%d.msg", TimeStamp(clock_.LocalNow()).c_str(), taken);
        if (int e = platform::CreateFileDurably(file, a.received)) {
            HVLog(kPeerLogModule, "cannot keep an unanswered message in %s: %s", file.c_str(),
                  platform::ErrorText(e).c_str());
            return kPeerMqFailed;
        }
        ++summary.unanswered;
        HVLog(kPeerLogModule, "%s: %s, kept in %s", name.c_str(), a.judgement.reason.c_str(), file.c_str());
    }
    for (std::size_t r = 0; r < a.receipts.size(); ++r) {
        std::string& receipt = a.receipts[r];
        const std::optional<transport::CardAnswer>& ahead = a.signedAhead[r];
        std::string signature;
        std::size_t size = message::Span(message::HeadField::Signature).length;
        int s = signer_.ChangeSign(message::SignedPart(receipt), signature, size, pin_,
                                   ahead ? &*ahead : nullptr);
        if (s < 0) {
            HVLog(kPeerLogModule, "the data centre's key did not sign: ChangeSign %d", s);
            return kPeerSignFailed;
        }
        message::PlaceSignature(receipt, std::string_view(signature).substr(0, size));
        MQMD out = {MQMD_DEFAULT};
        out.Persistence = MQPER_PERSISTENT;
        std::memcpy(out.Format, "MQSTR   ", MQ_FORMAT_LENGTH);
        MQPMO pmo = {MQPMO_DEFAULT};
        pmo.Options = MQPMO_SYNCPOINT;
        mq_.MQPUT(hconn_, output_, &out, &pmo, static_cast<MQLONG>(receipt.size()), receipt.data(), &cc, &rc);
        if (cc == MQCC_FAILED) {
            HVLog(kPeerLogModule, "MQPUT %s failed: reason %d", config_.replyQueue.c_str(),
                  static_cast<int>(rc));
            return kPeerMqFailed;
        }
    }
    summary.receipts += static_cast<int>(a.types.size());
    if (!a.types.empty()) ++(a.judgement.accepted ? summary.accepted : summary.rejected);
    return 0;
}

}  // namespace peer
