/*
 * Holds the model of this host's MQ configuration and decides what may enter it. The adders check
 * the complete object names built from the name base, so SetHostNumber has to run before
 * LoadDescription calls them. Texts that fail are kept in refused_, which stops GenerateAll.
 * BuildChannels comes last and joins the loaded queue managers with their addresses.
 */
#include "zezodeve/MqSetup.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "zezodeve/ObjectNames.h"

namespace zezodeve {
namespace {

constexpr std::size_t kHostIdLength = 18;

// True for an empty text as well; ValidateInput turns that away before the model is filled.
bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

MqSetup::MqSetup(SetupContext& context) : ctx_(context) {}

// The listen port is loaded only for a fixed IP, and channels and refusals are only ever appended,
// so leftovers would survive into the next model. Members not emptied here are set again by the
// setters or by LoadDescription.
void MqSetup::ResetModel() {
    nameBase_.clear();
    listenPort_.clear();
    channels_.clear();
    localQueues_.clear();
    remoteQueues_.clear();
    remoteQmgrs_.clear();
    addressBlock_.clear();
    refused_.clear();
}

void MqSetup::SetDirectories(const SetupDirs& dirs) {
    templateDir_ = platform::HomeLayout(dirs.moduleDir).ConfigDir();
    outputDir_ = dirs.mqHostDir;
    iniDestDir_ = dirs.iniDestDir;
}

void MqSetup::SetHostNumber(std::string_view hostNumber) {
    nameBase_.clear();
    hostId_.clear();
    if (!AllDigits(hostNumber)) {
        Refuse(hostNumber);
        return;
    }
    // Typed 0007 becomes 7, then 07, giving the name base Host07 and a host id of sixteen zeros
    // followed by 07. A longer number keeps its last 18 digits in the host id.
    std::string digits(hostNumber.substr(std::min(hostNumber.find_first_not_of('0'), hostNumber.size())));
    if (digits.size() < 2) digits = "0" + digits;
    nameBase_ = "Host" + digits;
    hostId_ = digits.size() >= kHostIdLength ? digits.substr(digits.size() - kHostIdLength)
                                             : std::string(kHostIdLength - digits.size(), '0') + digits;
}

void MqSetup::SetChoices(int runType, int netType, int ipType) {
    runType_ = runType;
    netType_ = netType;
    ipType_ = ipType;
    // LoadDescription reads the relay only for NET_INET. An old value left here would mark the
    // queue managers of the other network as reached through a relay.
    if (netType == NET_HARVO) relayQueue_.clear();
}

void MqSetup::Refuse(std::string_view text) {
    refused_.emplace_back(text);
    // A string_view need not end in a null character, so the length is passed as the precision,
    // which printf-style formats take as an int.
    ctx_.log.WriteAuxLog("cfg", "名称不合法，不能写入MQ配置:%.*s", static_cast<int>(text.size()),
                         text.data());
}

bool MqSetup::AddLocalQueue(std::string_view suffix) {
    if (suffix.empty() || std::find(localQueues_.begin(), localQueues_.end(), suffix) != localQueues_.end())
        return false;
    if (!IsMqName(LocalQueueName(nameBase_, suffix))) {
        Refuse(suffix);
        return false;
    }
    localQueues_.emplace_back(suffix);
    return true;
}

bool MqSetup::AddRemoteQmgr(std::string_view name, bool viaRelay) {
    if (name.empty()) return false;
    for (const auto& q : remoteQmgrs_)
        if (q.Name == name) return false;
    if (!IsMqName(QueueManagerName(name)) || !IsMqName(TransmitQueueName(nameBase_, name))) {
        Refuse(name);
        return false;
    }
    remoteQmgrs_.push_back({std::string(name), viaRelay});
    // Grows in step with remoteQmgrs_. The own position is only a start value: LoadDescription
    // replaces it with the position of the rqmgr entry.
    addressBlock_.push_back(remoteQmgrs_.size() - 1);
    return true;
}

// The key is the pair, so the same queue may be listed under two queue managers. Both the name
// defined on this host and the queue's name at the peer must pass.
bool MqSetup::AddRemoteQueue(std::string_view queue, std::string_view qmgr) {
    for (const auto& r : remoteQueues_)
        if (r.Queue == queue && r.Qmgr == qmgr) return false;
    if (!IsMqName(RemoteQueueName(nameBase_, qmgr, queue)) || !IsMqName(LocalQueueName(qmgr, queue))) {
        Refuse(queue);
        return false;
    }
    remoteQueues_.push_back({std::string(queue), std::string(qmgr)});
    return true;
}

bool MqSetup::AddChannel(std::string_view name, std::string_view type, std::string_view connName) {
    if (name.empty()) return false;
    for (const auto& c : channels_)
        if (c.Name == name) return false;
    if (!IsChannelName(name)) {
        Refuse(name);
        return false;
    }
    if (!connName.empty() && !IsConnName(connName)) {
        Refuse(connName);
        return false;
    }
    channels_.push_back({std::string(name), std::string(type), std::string(connName)});
    return true;
}

std::string MqSetup::RunTypeWord() const {
    if (runType_ < 0 || static_cast<std::size_t>(runType_) >= runTypeNames_.size()) return "";
    return runTypeNames_[static_cast<std::size_t>(runType_)];
}

std::string MqSetup::AddressOf(std::size_t index) const {
    const auto& list = netType_ == NET_INET ? inetAddresses_ : harvoAddresses_;
    std::size_t types = runTypeNames_.size();
    if (index >= addressBlock_.size() || runType_ < 0 || static_cast<std::size_t>(runType_) >= types)
        return "";
    // The lists hold one address per run type for each rqmgr entry, entry after entry. With 3 run
    // types, block 2 and run type 1 give 2 * 3 + 1 = 7.
    std::size_t at = addressBlock_[index] * types + static_cast<std::size_t>(runType_);
    return at < list.size() ? list[at] : "";
}

void MqSetup::BuildChannels() {
    for (std::size_t i = 0; i < remoteQmgrs_.size(); ++i) {
        std::string address = AddressOf(i);
        // On the Internet every queue manager shares the relay as peer, so the names repeat and
        // AddChannel keeps only the first pair with its address.
        const std::string& peer = netType_ == NET_INET ? relayQueue_ : remoteQmgrs_[i].Name;
        AddChannel(nameBase_ + peer, "SDR", address);
        // Host07 and peer Harvo05 give Host07Harvo05 for sending and Harvo05Host07 for receiving.
        // A requester starts the connection itself and so needs the address; a receiver waits to
        // be called and takes none.
        if (ipType_ == IP_DYNAMIC)
            AddChannel(peer + nameBase_, "RQSTR", address);
        else
            AddChannel(peer + nameBase_, "RCVR", "");
    }
}

bool MqSetup::ViaRelayQmgr(std::string_view name) const {
    for (const auto& q : remoteQmgrs_)
        if (q.Name == name) return q.ViaRelay;
    return false;
}

}  // namespace zezodeve
