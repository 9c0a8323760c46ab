#pragma once
// The demo's incoming and transmission queues deep enough for a whole benchmark: MQ's default
// MAXDEPTH of 5,000 would fill them, with no channel draining the one and no receive pass the other.
#include <memory>
#include <sstream>

#include "BenchHome.h"
#include "mqstandin/Mqsc.h"
#include "mqstandin/QueueManagerStore.h"

namespace bench {

// True once both queues of the home's stand-in queue manager take a million messages.
inline bool DeepQueues(const BenchHome& home) {
    std::unique_ptr<mqstandin::QueueManagerStore> store;
    if (mqstandin::QueueManagerStore::Open(home.Dir() + "mqdata", "QMHost05", store) != mqstandin::kStoreOk)
        return false;
    std::istringstream mqsc(
        "define ql('QLHost05IN') usage(normal) maxdepth(1000000) replace\n"
        "define ql('QXHost05Harvo02') usage(xmitq) maxdepth(1000000) replace\n");
    std::ostringstream answers;
    return mqstandin::RunMqsc(*store, mqsc, answers) == mqstandin::kMqscAllDone;
}

}  // namespace bench
