#include "peer/PeerConfig.h"

#include "platform/FileSystem.h"
#include "platform/Profile.h"

namespace peer {

int LoadPeerConfig(std::string_view path, PeerConfig& c, std::string& error) {
    if (!platform::FileExists(path)) {
        error = "no settings file " + std::string(path);
        return -1;
    }
    // The field's present value is passed as the default, so an absent key keeps what the caller's
    // struct held.
    auto get = [&](const char* key, const std::string& def) {
        return platform::GetProfileString(path, "Peer", key, def);
    };
    c.queueManager = get("QueueManager", c.queueManager);
    c.transmissionQueue = get("TransmissionQueue", c.transmissionQueue);
    c.channel = get("Channel", c.channel);
    c.replyQueue = get("ReplyQueue", c.replyQueue);
    c.stationCertificate = get("StationCertificate", c.stationCertificate);
    c.keyDirectory = get("KeyDirectory", c.keyDirectory);
    c.secretFile = get("SecretFile", c.secretFile);
    c.senderId = get("SenderId", c.senderId);
    c.pollSeconds = platform::GetProfileInt(path, "Peer", "PollSeconds", c.pollSeconds);
    // Pairs each key with its field so that the error can name the first empty one. Channel is
    // left out because empty is a valid setting there.
    for (auto [name, value] :
         {std::pair{"QueueManager", &c.queueManager}, std::pair{"TransmissionQueue", &c.transmissionQueue},
          std::pair{"ReplyQueue", &c.replyQueue}}) {
        if (value->empty()) {
            error = std::string(path) + " names no " + name + " in [Peer]";
            return -1;
        }
    }
    // Zero or a negative pause becomes one second, so PollSeconds=0 does not turn polling into a
    // busy loop.
    if (c.pollSeconds < 1) c.pollSeconds = 1;
    return 0;
}

int SavePeerConfig(std::string_view path, const PeerConfig& c) {
    // Built from nothing rather than edited: remarks or extra keys in an existing file do not
    // survive a save.
    std::string text = "; the data-centre stand-in (stationctl peer)\r\n[Peer]\r\n";
    auto line = [&](const char* key, const std::string& value) {
        text += std::string(key) + "=" + value + "\r\n";
    };
    line("QueueManager", c.queueManager);
    line("TransmissionQueue", c.transmissionQueue);
    line("Channel", c.channel);
    line("ReplyQueue", c.replyQueue);
    line("StationCertificate", c.stationCertificate);
    line("KeyDirectory", c.keyDirectory);
    line("SecretFile", c.secretFile);
    line("SenderId", c.senderId);
    line("PollSeconds", std::to_string(c.pollSeconds));
    return platform::WriteFileAtomically(path, text) == 0 ? 0 : -1;
}

}  // namespace peer
