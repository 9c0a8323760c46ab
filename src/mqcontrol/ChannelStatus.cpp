/*
 * Turns a status code and the status table into the text and icon the console shows: channel lines
 * for 100 and 200, a fixed sentence for the rest.
 */
#include "mqcontrol/ChannelStatus.h"

#include "mqcontrol/MqConsole.h"

namespace mqcontrol {
namespace {

struct FixedText {
    int code;
    const char* text;
};

constexpr FixedText kFixedTexts[] = {
    {kStatusNoQueueManager, "队列管理器未启动。"},
    {kStatusNoCommandServer, "MQ命令服务器未启动，通道状态未知，尝试启动MQ命令服务器,请稍等......"},
};

constexpr const char* kUnknownText = "队列管理器状态未知。";

}  // namespace

std::string ChannelLine(const ChannelStatus& channel) {
    // Only MQCHS_RUNNING reads as 通, so a channel not yet inquired (status 0, no activity) shows
    // as 断 with nothing after 最后收发于.
    return "通道" + channel.name + (channel.status == MQCHS_RUNNING ? "通" : "断") + " 最后收发于" +
           channel.lastActivity + "\r\n";
}

std::string StatusText(int code, const std::vector<ChannelStatus>& table) {
    if (code == kStatusAllRunning || code == kStatusSomeDown) {
        // The channel lines say more than a heading would, so they are all the box shows.
        std::string text;
        for (const auto& c : table) text += ChannelLine(c);
        return text;
    }
    for (const auto& f : kFixedTexts)
        if (f.code == code) return f.text;
    return kUnknownText;
}

int StatusIcon(int code) {
    return code == kStatusAllRunning ? kIconGreen : kIconRed;
}

}  // namespace mqcontrol
