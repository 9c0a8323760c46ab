/*
 * Gives a caller a new, running queue manager set up from MQSC text. One of the same name is ended
 * and deleted first, so the result does not depend on earlier runs.
 */
#include "mqstandin/Admin.h"

#include <sstream>

#include "mqstandin/Mqsc.h"
#include "mqstandin/QueueManagerStore.h"

namespace mqstandin {

int CreateStartedQueueManager(const std::string& dataDir, std::string_view name, std::string_view mqsc,
                              std::string* transcript) {
    {
        std::unique_ptr<QueueManagerStore> old;
        if (QueueManagerStore::Open(dataDir, name, old) == kStoreOk) {
            // The result is ignored, since one that is already stopped is just as good. Ending
            // comes first because Delete refuses a running queue manager.
            old->End();
            old.reset();
            if (int rc = QueueManagerStore::Delete(dataDir, name); rc != kStoreOk) return rc;
        }
    }
    if (int rc = QueueManagerStore::Create(dataDir, name); rc != kStoreOk) return rc;
    std::unique_ptr<QueueManagerStore> store;
    if (int rc = QueueManagerStore::Open(dataDir, name, store); rc != kStoreOk) return rc;
    if (int rc = store->Start(); rc != kStoreOk) return rc;
    std::istringstream in{std::string(mqsc)};
    std::ostringstream out;
    int rc = RunMqsc(*store, in, out);
    // Filled before the result is judged, so the caller can read which command failed.
    if (transcript) *transcript = out.str();
    return rc == kMqscAllDone ? 0 : kAdminMqscFailed;
}

}  // namespace mqstandin
