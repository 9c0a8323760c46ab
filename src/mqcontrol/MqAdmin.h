#pragma once
// The MQ administration calls of the channel monitor: connecting to the watched queue manager,
// inquiring a channel's status and starting a channel, each logged under "mon" with MQ's completion
// and reason codes. One connection handle, used by one monitoring cycle at a time.
#include <string>
#include <string_view>

#include "log/AuxLog.h"
#include "mqcontrol/MonitorLists.h"
#include "mqcontrol/MqLibrary.h"
#include "mqcontrol/ProgramLauncher.h"

namespace mqcontrol {

inline constexpr int kConnectFailed = -1;
inline constexpr int kConnectNoName = -10;
inline constexpr int kStartChannelFailed = -1;

class MqAdmin {
  public:
    // `mqBinDir` is where MQ's control commands are (ending with the separator); empty: on PATH.
    MqAdmin(const MqLibrary& library, MonitorLists& lists, logs::AuxLog& log, ProgramLauncher& launcher,
            std::string mqBinDir);

    // Connects to a queue manager (at most 48 characters of its name are used). Returns 0,
    // kConnectFailed when MQ refuses (or no MQ library is loaded), kConnectNoName for an empty name.
    int ConnectQueueManager(std::string_view name);
    // Gives the connection back; a failure is logged, nothing else.
    void DisconnectQueueManager();

    // Asks MQ for a channel's status and stores it, with its last activity, in the status table.
    // Returns 1 when the channel is not running or its state cannot be read, else 0. When MQ's
    // command server is not running it is started (without waiting) and 1 is returned.
    int InquireChannelStatus(std::string_view channel);
    // Sends a start command for a channel. Returns 0, or kStartChannelFailed for an empty name or a
    // failed call.
    int StartChannel(std::string_view channel);

    // True after an inquiry reached the command server, false after one that found it not running
    // (and before the first inquiry).
    bool CommandServerRunning() const { return commandServer_; }

  private:
    int StartCommandServer();

    const MqLibrary& library_;
    MonitorLists& lists_;
    logs::AuxLog& log_;
    ProgramLauncher& launcher_;
    std::string mqBinDir_;
    MQHCONN hconn_ = -1;
    bool commandServer_ = false;
};

}  // namespace mqcontrol
