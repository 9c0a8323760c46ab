#pragma once
// The data-centre stand-in: it plays the sending channel and the data centre behind it. While the
// station's sending channel runs, it takes the station's messages off the transmission queue, judges
// each (signature against the station's certificate, the line with the validator of its type) and puts
// the receipts on the station's incoming queue, signed with the data centre's own key, whose
// certificate is the station's port.cer. Messages are taken and answered in batches, each batch one
// unit of work: a message leaves the transmission queue exactly when its receipts arrive, and a crash
// of the stand-in leaves every message of the batch under way where it was. Judging a batch (the
// signature check dominates) runs on several threads; the answers are the same as one at a time.
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mqcontrol/MqLibrary.h"
#include "peer/PeerConfig.h"
#include "peer/ReceiptBuilder.h"
#include "platform/Clock.h"
#include "transport/CardInterface.h"
#include "transport/CardSigner.h"
#include "transport/Signature.h"

namespace peer {

inline constexpr const char* kPeerLogModule = "peer";

struct PeerSummary {
    int taken = 0;  // messages taken off the transmission queue
    int accepted = 0;
    int rejected = 0;
    int receipts = 0;          // receipts put on the station's incoming queue
    int unanswered = 0;        // of no known type: kept raw in KeyDirectory + "unanswered/"
    bool channelDown = false;  // the sending channel did not run: nothing was taken
};

// Results of HandleWaiting.
inline constexpr int kPeerDone = 0;
inline constexpr int kPeerMqFailed = -1;    // a call to MQ failed (logged; the message stays queued)
inline constexpr int kPeerSignFailed = -2;  // the data centre's key did not sign (logged; likewise)

// The most messages and bytes a batch takes in one unit of work.
inline constexpr std::size_t kPeerBatchMessages = 256;
inline constexpr std::size_t kPeerBatchBytes = 8 * 1024 * 1024;

class DataCentre {
  public:
    // Everything must outlive the object. `stationCertificate` holds the certificate's bytes, `key`
    // is the data centre's key and `pin` opens it.
    DataCentre(const PeerConfig& config, const mqcontrol::MqEntryPoints& mq, transport::CardInterface& key,
               std::string pin, std::string stationCertificate, const platform::Clock& clock);
    ~DataCentre();
    DataCentre(const DataCentre&) = delete;
    DataCentre& operator=(const DataCentre&) = delete;

    // Answers every message waiting now, in batches of at most `batchMessages` (1: one unit of work per
    // message). Returns kPeerDone (also when the channel does not run), kPeerMqFailed or
    // kPeerSignFailed (the batch under way is backed out); the next call starts on a new connection.
    int HandleWaiting(PeerSummary& summary, std::size_t batchMessages = kPeerBatchMessages);

    // Told one line (UTF-8-free GBK text) per message answered, for a terminal to show.
    std::function<void(const std::string& line)> report;

  private:
    int Connect();
    void Disconnect();
    bool ChannelRunning();
    // A message of a batch and what it is answered with.
    struct Answer {
        std::string received;
        Judgement judgement;
        std::vector<std::string> types;
        std::string stamp;
        std::vector<std::string> receipts;  // unsigned, one per type
        // what the key answered for each receipt ahead of its turn, while its environment was open
        std::vector<std::optional<transport::CardAnswer>> signedAhead;
    };
    // Takes up to `limit` messages in the unit of work: how many, or a negative result.
    int TakeBatch(std::size_t limit, PeerSummary& summary);
    // Judges a message of the batch and lays out its receipts, signed ahead with `signAhead` (one at a
    // time under `keyInUse` unless the key signs concurrently). Called on helper threads.
    void Judge(Answer& answer, bool signAhead, std::mutex* keyInUse);
    // One batch: its count (0: none waiting), or a negative result (backed out).
    int HandleBatch(std::size_t limit, PeerSummary& summary);
    // Signs and puts one message's receipts (keeping an unanswerable one aside); 0 or a negative result.
    int PutAnswer(Answer& answer, int taken, PeerSummary& summary);

    const PeerConfig& config_;
    const mqcontrol::MqEntryPoints& mq_;
    transport::CardSigner signer_;
    std::string pin_;
    transport::VerifyKey stationKey_;  // parsed once: every message is checked against it
    const platform::Clock& clock_;
    bool connected_ = false;
    MQHCONN hconn_ = 0;
    MQHOBJ input_ = 0, output_ = 0;
    std::string buffer_;
    std::vector<Answer> batch_;
};

}  // namespace peer
