#pragma once
// A monitored channel's last known state and the texts the status box shows for each status code.
#include <string>
#include <string_view>
#include <vector>

#include "mqstandin/MqApi.h"

namespace mqcontrol {

struct ChannelStatus {
    std::string name;
    int status = 0;            // MQ's channel status; 0 until the first inquiry, 3 running
    std::string lastActivity;  // "date time" as MQ returns them; empty until the first inquiry
};

// Codes the monitor posts with WM_CHANNEL_STATUS.
inline constexpr int kStatusAllRunning = 100;
inline constexpr int kStatusSomeDown = 200;
inline constexpr int kStatusNoQueueManager = 300;
inline constexpr int kStatusNoCommandServer = 500;

// One line per channel: "通道" name "通"/"断" " 最后收发于" activity CR LF.
std::string ChannelLine(const ChannelStatus& channel);

// The status box's text for a code: the channel lines for 100 and 200, a fixed text otherwise.
std::string StatusText(int code, const std::vector<ChannelStatus>& table);

// The icon for a code: green only when every channel runs.
int StatusIcon(int code);

}  // namespace mqcontrol
