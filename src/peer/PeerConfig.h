#pragma once
// The data-centre stand-in's settings: section [Peer] of a profile file (peer/peer.ini of the demo
// home), relative paths below the station's home (stationctl peer resolves them).
//   QueueManager=QMHost05            the station's queue manager
//   TransmissionQueue=QXHost05Harvo02 where the station's messages wait for the channel
//   Channel=CHHost05Harvo02          the sending channel; messages are taken only while it runs
//                                    (empty: whenever they wait)
//   ReplyQueue=QLHost05IN            the station's incoming queue, where receipts go
//   StationCertificate=card/card.cer the certificate the station's signatures are checked against
//   KeyDirectory=peer/               the data centre's own key (card.key, card.cer = the station's port.cer)
//   SecretFile=peer/secret.ini       holds DataCentrePin, the key's PIN (owner-only file)
//   SenderId=000000000000DC0001      the data centre's sender ID in receipt headers
//   PollSeconds=2                    pause between two looks at the queue when not --once
#include <string>
#include <string_view>

namespace peer {

inline constexpr std::string_view kDefaultConfigFile = "peer/peer.ini";
inline constexpr std::string_view kPinSecret = "DataCentrePin";

struct PeerConfig {
    std::string queueManager;
    std::string transmissionQueue;
    std::string channel;
    std::string replyQueue;
    std::string stationCertificate = "card/card.cer";
    std::string keyDirectory = "peer/";
    std::string secretFile = "peer/secret.ini";
    std::string senderId = "000000000000DC0001";
    int pollSeconds = 2;
};

// Reads [Peer] of `path`. Returns 0, or -1 when the file is missing or names no queue manager,
// transmission queue or reply queue (`error` says which).
int LoadPeerConfig(std::string_view path, PeerConfig& config, std::string& error);

// Writes the settings as [Peer] of `path` (replacing the file). Returns 0 or -1.
int SavePeerConfig(std::string_view path, const PeerConfig& config);

}  // namespace peer
