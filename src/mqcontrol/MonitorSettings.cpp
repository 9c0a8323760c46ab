/*
 * Loads the watched queue manager and its channels from the registry into the shared lists. A
 * missing key, manager name or count tells the operator and ends the read with its own code. The
 * status lock is held only for the two writes, not during registry reads or prompts.
 */
#include "mqcontrol/MonitorSettings.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/StringFormat.h"

namespace mqcontrol {

int ReadMonitorSettings(const platform::Registry& registry, platform::OperatorPrompt& prompt,
                        logs::AuxLog& log, MonitorLists& lists) {
    using platform::PromptIcon;
    if (!registry.KeyExists(kMqConfigKey)) {
        prompt.Notify(kNoRegistryText, "", PromptIcon::Information);
        return kSettingsNoKey;
    }
    auto qmname = registry.GetString(kMqConfigKey, "qmname");
    if (!qmname) {
        prompt.Notify("注册表中没有定义要监控的队列管理器。", "", PromptIcon::Error);
        return kSettingsNoQueueManager;
    }
    {
        // Stored before the count is read, so a missing chlcount leaves the new name beside the
        // earlier channel lists.
        std::lock_guard<std::mutex> g(lists.statusLock);
        lists.queueManagerName = *qmname;
    }
    auto count = registry.GetDword(kMqConfigKey, "chlcount");
    if (!count) {
        prompt.Notify("注册表中没有定义要监控的通道数量。", "", PromptIcon::Error);
        return kSettingsNoChannelCount;
    }
    // A 32-bit value taken as the signed count it was written from: nothing beyond 2^31 - 1.
    const auto channels = static_cast<std::int32_t>(*count);
    std::vector<std::string> names;
    // A stored 0xFFFFFFFF becomes -1 and reads no names; a count of 3 without chlname1 yields
    // chlname0 and chlname2.
    for (std::int32_t i = 0; i < channels; ++i) {
        std::string value = Format("chlname%d", i);
        auto name = registry.GetString(kMqConfigKey, value);
        if (!name) {
            // Taking the previous text again would watch one channel twice and this one never.
            log.WriteAuxLog("mon", "注册表中没有[%s],跳过该通道。", value.c_str());
            continue;
        }
        names.push_back(*name);
    }
    std::lock_guard<std::mutex> g(lists.statusLock);
    lists.channelNames = names;
    lists.statusTable.clear();
    for (const auto& n : names) lists.statusTable.push_back(ChannelStatus{n, 0, ""});
    return 0;
}

}  // namespace mqcontrol
