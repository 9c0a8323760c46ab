// What a host description must give for the generated configuration to carry messages: the checks run
// before anything is written, so that a set-up that cannot work is refused with the section and key to
// mend rather than found out by the first message that goes nowhere.
#include <string>
#include <vector>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "zezodeve/MqSetup.h"
#include "zezodeve/ObjectNames.h"

namespace zezodeve {
namespace {

struct QueueReference {
    std::string section, queue;  // section of zez2a.ini and the qName it gives
};

// The qName of every section of a zez2a.ini text.
std::vector<QueueReference> QueueNames(std::string_view ini) {
    std::vector<QueueReference> out;
    std::string section;
    std::size_t pos = 0;
    while (pos < ini.size()) {
        std::size_t end = std::min(ini.find('\n', pos), ini.size());
        std::string_view line = platform::TrimBlanks(ini.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line = platform::TrimBlanks(line.substr(0, line.size() - 1));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos ||
            !platform::EqualsNoCase(platform::TrimBlanks(line.substr(0, eq)), "qName"))
            continue;
        std::string_view value = platform::TrimBlanks(line.substr(eq + 1));
        if (!value.empty()) out.push_back({section, std::string(value)});
    }
    return out;
}

}  // namespace

std::string MqSetup::ListedName(std::size_t index) const {
    if (index >= addressBlock_.size()) return "";
    return platform::GetProfileString(descriptionPath_, "rqmgr",
                                      "name" + std::to_string(addressBlock_[index] + 1), "", 20);
}

std::vector<std::string> MqSetup::NetworkFaults() const {
    std::vector<std::string> faults;
    const std::string rt = RunTypeWord();
    if (netType_ == NET_INET && !remoteQmgrs_.empty() && relayQueue_.empty())
        faults.push_back(
            Format("exp_config.ini的[%s_QR]中没有RELAYQ_%s：因特网上的主机要经中继队列管理器连接，"
                   "没有它既没有传输队列也没有接收通道。",
                   relaySection_.c_str(), rt.c_str()));
    // the address of a sending or requesting channel is the peer's, taken from the first listed
    // queue manager that leads to it
    for (std::size_t i = 0; i < remoteQmgrs_.size() && faults.empty(); ++i) {
        if (!AddressOf(i).empty()) continue;
        faults.push_back(Format("exp_config.ini的[%s_QR]中没有%s_%s：发送通道没有对方的地址（conname）。",
                                ListedName(i).c_str(), netType_ == NET_HARVO ? "HARVO" : "INET", rt.c_str()));
        if (netType_ == NET_INET) break;  // one relay channel for all of them
    }

    // Every queue zez2a.ini names must be one this configuration defines, or the transport cannot open it.
    std::string tpl;
    if (platform::ReadWholeFile(templateDir_ + "zez2a.ini.tpl", tpl) != 0) return faults;
    for (const auto& ref : QueueNames(ExpandWith(tpl, false))) {
        bool defined = false;
        for (const auto& q : localQueues_) defined = defined || ref.queue == LocalQueueName(nameBase_, q);
        for (const auto& r : remoteQueues_)
            defined = defined || ref.queue == RemoteQueueName(nameBase_, r.Qmgr, r.Queue);
        if (defined) continue;
        std::string where = "[QL]";
        std::string_view queue = ref.queue;
        std::string local = LocalQueueName(nameBase_, "");
        if (queue.substr(0, local.size()) == local) {
            queue.remove_prefix(local.size());
        } else {
            for (std::size_t i = 0; i < remoteQmgrs_.size(); ++i) {
                std::string remote = RemoteQueueName(nameBase_, remoteQmgrs_[i].Name, "");
                if (queue.substr(0, remote.size()) != remote) continue;
                where = "[" + ListedName(i) + "_QR]";
                queue.remove_prefix(remote.size());
                break;
            }
        }
        faults.push_back(
            Format("exp_config.ini的%s中没有列出队列%.*s：zez2a.ini的[%s]要用队列%s，配置中没有定义它。",
                   where.c_str(), static_cast<int>(queue.size()), queue.data(), ref.section.c_str(),
                   ref.queue.c_str()));
    }
    return faults;
}

}  // namespace zezodeve
