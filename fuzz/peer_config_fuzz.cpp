// The data-centre stand-in's settings file, peer.ini, as a damaged or hand-edited file: a file that
// loads, with values a profile gives back as written, must save and load again the same.
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "peer/PeerConfig.h"

namespace {

constexpr const char* kName = "peer_config";

// Field-by-field equality that decides whether a reload counts as faithful; a setting left out of
// this chain could be lost in saving without the run noticing.
bool Same(const peer::PeerConfig& a, const peer::PeerConfig& b) {
    return a.queueManager == b.queueManager && a.transmissionQueue == b.transmissionQueue &&
           a.channel == b.channel && a.replyQueue == b.replyQueue &&
           a.stationCertificate == b.stationCertificate && a.keyDirectory == b.keyDirectory &&
           a.secretFile == b.secretFile && a.senderId == b.senderId && a.pollSeconds == b.pollSeconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One home serves all inputs of the process, so saved.ini may still be there from an earlier
    // input when the next one saves.
    static fuzz::FuzzHome home;
    home.Write("peer/peer.ini", fuzz::AsText(data, size));
    const std::string path = home.File("peer/peer.ini");
    peer::PeerConfig config;
    std::string error;
    if (peer::LoadPeerConfig(path, config, error) != 0) {
        if (error.empty()) fuzz::Broken(kName, "refused without a reason");
        return 0;
    }
    // Text that a profile would not give back as written ends the run here, since a difference
    // after reloading would then be no fault. pollSeconds is a number and needs no such test.
    for (const std::string* value :
         {&config.queueManager, &config.transmissionQueue, &config.channel, &config.replyQueue,
          &config.stationCertificate, &config.keyDirectory, &config.secretFile, &config.senderId})
        if (!fuzz::RoundTrips(*value)) return 0;
    const std::string saved = home.File("peer/saved.ini");
    // A refused save is accepted; only one that reports success must reload equal.
    if (peer::SavePeerConfig(saved, config) != 0) return 0;
    peer::PeerConfig again;
    if (peer::LoadPeerConfig(saved, again, error) != 0 || !Same(config, again))
        fuzz::Broken(kName, "the settings saved do not load back as they were loaded");
    return 0;
}
