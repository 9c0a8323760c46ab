#pragma once
// The data-centre stand-in: it plays the sending channel and the data centre behind it. While the
// station's sending channel runs, it takes the station's messages off the transmission queue, judges
// each (signature against the station's certificate, the line with the validator of its type) and puts
// the receipts on the station's incoming queue, signed with the data centre's own key, whose
// certificate is the station's port.cer. A message and its receipts are one unit of work: the message
// leaves the transmission queue exactly when its receipts arrive, and a crash of the stand-in leaves
// the message where it was.
#include <functional>
#include <string>

#include "mqcontrol/MqLibrary.h"
#include "peer/PeerConfig.h"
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

class DataCentre {
  public:
    // Everything must outlive the object. `stationCertificate` holds the certificate's bytes, `key`
    // is the data centre's key and `pin` opens it.
    DataCentre(const PeerConfig& config, const mqcontrol::MqEntryPoints& mq, transport::CardInterface& key,
               std::string pin, std::string stationCertificate, const platform::Clock& clock);
    ~DataCentre();
    DataCentre(const DataCentre&) = delete;
    DataCentre& operator=(const DataCentre&) = delete;

    // Answers every message waiting now. Returns kPeerDone (also when the channel does not run),
    // kPeerMqFailed or kPeerSignFailed; the next call starts on a new connection.
    int HandleWaiting(PeerSummary& summary);

    // Told one line (UTF-8-free GBK text) per message answered, for a terminal to show.
    std::function<void(const std::string& line)> report;

  private:
    int Connect();
    void Disconnect();
    bool ChannelRunning();
    // One message: 1 handled, 0 none waiting, or a negative result.
    int HandleOne(PeerSummary& summary);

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
};

}  // namespace peer
