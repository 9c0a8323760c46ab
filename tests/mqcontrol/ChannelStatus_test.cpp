/*
 * Pins what the status box shows: the icon follows from the status code alone, while the text
 * lists the channel table for the two codes that describe channels and is a fixed sentence for the
 * others.
 */
#include "mqcontrol/ChannelStatus.h"

#include <gtest/gtest.h>

#include "mqcontrol/MqConsole.h"

using namespace mqcontrol;

TEST(ChannelStatus, StatusBoxTextAndIconForEveryCode) {
    // CH_C, with status 0 and no time, must read as down, and its line simply ends after the
    // label.
    const std::vector<ChannelStatus> table = {
        {"CH_A", MQCHS_RUNNING, "2024-03-05 10.11.12"},
        {"CH_B", MQCHS_STOPPED, "2024-03-04 23.59.58"},
        {"CH_C", 0, ""},
    };
    const std::string lines =
        "通道CH_A通 最后收发于2024-03-05 10.11.12\r\n"
        "通道CH_B断 最后收发于2024-03-04 23.59.58\r\n"
        "通道CH_C断 最后收发于\r\n";
    // The codes 0 and 400 stand for unknown ones, which share one text and the red icon.
    struct Case {
        int code;
        int icon;
        std::string text;
    } cases[] = {
        {kStatusAllRunning, kIconGreen, lines},
        {kStatusSomeDown, kIconRed, lines},
        {kStatusNoQueueManager, kIconRed, "队列管理器未启动。"},
        {kStatusNoCommandServer, kIconRed,
         "MQ命令服务器未启动，通道状态未知，尝试启动MQ命令服务器,请稍等......"},
        {0, kIconRed, "队列管理器状态未知。"},
        {400, kIconRed, "队列管理器状态未知。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(StatusIcon(c.code), c.icon);
        EXPECT_EQ(StatusText(c.code, table), c.text);
    }
}

TEST(ChannelStatus, ChannelsWithoutTableGiveAnEmptyBox) {
    EXPECT_EQ(StatusText(kStatusAllRunning, {}), "");
}
