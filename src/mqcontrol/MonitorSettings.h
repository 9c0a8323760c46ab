#pragma once
// The channel monitor's configuration, written into the registry by the MQ configuration tool: the
// queue manager to watch and its channels.
#include <string_view>

#include "log/AuxLog.h"
#include "mqcontrol/MonitorLists.h"
#include "platform/OperatorPrompt.h"
#include "platform/Registry.h"

namespace mqcontrol {

inline constexpr std::string_view kMqConfigKey = "SOFTWARE\\Harvo\\MQ\\CONFIG";

inline constexpr int kSettingsNoKey = -10;
inline constexpr int kSettingsNoQueueManager = -20;
inline constexpr int kSettingsNoChannelCount = -30;

// The operator's message when the configuration tool has not written the key.
inline constexpr const char* kNoRegistryText = "注册表中没有定义信息，请运行“配置MQ”中的“写配置信息”功能。";

// Reads "qmname", "chlcount" and "chlname0" ... into `lists` (the channel names and a fresh status
// table; the queue manager name replaces any earlier one). Returns 0, kSettingsNoKey,
// kSettingsNoQueueManager or kSettingsNoChannelCount, each after telling the operator. A missing
// channel name is left out with a "mon" log line.
int ReadMonitorSettings(const platform::Registry& registry, platform::OperatorPrompt& prompt,
                        logs::AuxLog& log, MonitorLists& lists);

}  // namespace mqcontrol
