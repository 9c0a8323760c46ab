#pragma once
// The monitor's lists: the queue manager it watches, the channels in registry order, their last known
// state and the channels found down in the current cycle. The status lock guards all of them, since
// the monitor thread writes them while the console's thread shows them.
#include <mutex>
#include <string>
#include <vector>

#include "mqcontrol/ChannelStatus.h"

namespace mqcontrol {

struct MonitorLists {
    mutable std::mutex statusLock;
    std::string queueManagerName;
    std::vector<std::string> channelNames;
    std::vector<ChannelStatus> statusTable;  // one per channel name, same order
    std::vector<std::string> downList;
};

}  // namespace mqcontrol
