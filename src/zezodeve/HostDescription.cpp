// Reading exp_config.ini, the host description the network's operators supply, into the model.
#include <string>

#include "platform/Profile.h"
#include "zezodeve/MqSetup.h"
#include "zezodeve/ObjectNames.h"

namespace zezodeve {
namespace {

// Buffer sizes of the values as the file's readers have always cut them (text plus terminator).
constexpr std::size_t kNameCapacity = 20;
constexpr std::size_t kLongCapacity = 100;
constexpr std::size_t kNoQmgr = static_cast<std::size_t>(-1);
// No host lists more run types, queue managers or queues than this. A larger count is refused like an
// unsafe name: taken as it stands, a count of 2147483647 would keep the tool reading the file for hours
// while the list of run types filled the memory.
constexpr int kMaxListed = 99;

std::string Numbered(std::string_view prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}

}  // namespace

int MqSetup::LoadDescription(std::string_view path) {
    using platform::GetProfileInt;
    using platform::GetProfileString;
    descriptionPath_ = std::string(path);
    auto listCount = [&](const std::string& section, int def) {
        int n = GetProfileInt(path, section, "count", def);
        if (n <= kMaxListed) return n;
        Refuse("[" + section + "] count=" + std::to_string(n));
        return kMaxListed;
    };

    runTypeNames_.clear();
    int runTypes = listCount("RUN_TYPE", 0);
    for (int n = 1; n <= runTypes; ++n)
        runTypeNames_.push_back(GetProfileString(path, "RUN_TYPE", Numbered("name", n), "", kNameCapacity));
    const std::string rt = RunTypeWord();

    if (netType_ == NET_INET) {
        std::string first = GetProfileString(path, "rqmgr", "name1", "Harvo05", kNameCapacity);
        relaySection_ = first;
        relayQueue_ = GetProfileString(path, first + "_QR", "RELAYQ_" + rt, "", kLongCapacity);
        if (!relayQueue_.empty() && !IsMqName(TransmitQueueName(nameBase_, relayQueue_))) {
            Refuse(relayQueue_);
            relayQueue_.clear();
        }
    }

    // Which RemoteQmgr each listed entry became, so that its remote queues and its block of the
    // address lists stay with it when an earlier entry was dropped as empty or merged as a duplicate.
    remoteQmgrs_.clear();
    addressBlock_.clear();
    inetAddresses_.clear();
    harvoAddresses_.clear();
    std::vector<std::size_t> listedAs;
    int qmgrCount = listCount("rqmgr", 0);
    for (int n = 1; n <= qmgrCount; ++n) {
        std::string listed = GetProfileString(path, "rqmgr", Numbered("name", n), "", kNameCapacity);
        std::string section = listed + "_QR";
        std::string name = GetProfileString(path, section, "RQMGR_" + rt, "", kNameCapacity);
        if (name.empty()) name = listed;
        std::size_t as = kNoQmgr;
        if (AddRemoteQmgr(name, !relayQueue_.empty())) {
            addressBlock_.back() = static_cast<std::size_t>(n - 1);
            as = remoteQmgrs_.size() - 1;
        } else {
            for (std::size_t i = 0; i < remoteQmgrs_.size(); ++i)
                if (remoteQmgrs_[i].Name == name) as = i;
        }
        listedAs.push_back(as);
        for (const auto& t : runTypeNames_) {
            harvoAddresses_.push_back(GetProfileString(path, section, "HARVO_" + t, "", kLongCapacity));
            inetAddresses_.push_back(GetProfileString(path, section, "INET_" + t, "", kLongCapacity));
        }
    }

    localQueues_.clear();
    int localCount = listCount("QL", 1);
    for (int n = 1; n <= localCount; ++n)
        AddLocalQueue(GetProfileString(path, "QL", Numbered("name", n), "", kNameCapacity));

    remoteQueues_.clear();
    for (std::size_t k = 0; k < listedAs.size(); ++k) {
        if (listedAs[k] == kNoQmgr) continue;
        std::string section =
            GetProfileString(path, "rqmgr", Numbered("name", static_cast<int>(k) + 1), "", kNameCapacity) +
            "_QR";
        int queues = listCount(section, 0);
        for (int n = 1; n <= queues; ++n)
            AddRemoteQueue(GetProfileString(path, section, Numbered("name", n), "", kNameCapacity),
                           remoteQmgrs_[listedAs[k]].Name);
    }

    if (ipType_ == IP_FIXED) {
        listenPort_ = GetProfileString(path, "ListenPort", "port", "", kLongCapacity);
        if (!listenPort_.empty() && !IsPortNumber(listenPort_)) {
            Refuse(listenPort_);
            listenPort_.clear();
        }
    }

    emsQmgr_ = GetProfileString(path, "Harvo02_QR", "RQMGR_" + rt, "Harvo02", kNameCapacity);
    if (!IsMqName(QueueManagerName(emsQmgr_))) {
        Refuse(emsQmgr_);
        emsQmgr_.clear();
    }
    return 0;
}

}  // namespace zezodeve
