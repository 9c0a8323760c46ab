#pragma once
// The process-wide tables behind the MQI and MQAI handles. MQ's C interface passes no context, so the
// library keeps one Runtime per process (created on first use, destroyed when the library is unloaded);
// every table is guarded, as the station calls in from its monitor thread and its own thread at once.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mqstandin/MqApi.h"
#include "mqstandin/QueueManagerStore.h"

namespace mqstandin::lib {

// An open queue: where puts land and gets come from after resolution.
struct OpenQueue {
    std::string queue;          // the local queue (for a remote queue definition, its transmission queue)
    std::string name;           // the name it was opened by
    bool queueManager = false;  // the queue manager object itself (MQOT_Q_MGR), for MQINQ
    bool input = false;
    bool output = false;
    bool inquire = false;
    bool browse = false;
    BrowseCursor cursor;      // of MQOO_BROWSE: before the first message when opened
    std::string remoteQueue;  // the destination of messages put through a remote queue definition
    std::string remoteQueueManager;
};

struct Connection {
    std::mutex mutex;  // one call at a time on a connection, as in MQ
    bool open = true;
    std::unique_ptr<QueueManagerStore> store;
    std::int64_t startCount = 0;
    std::map<MQHOBJ, OpenQueue> queues;
};

enum class ItemKind { Integer, String, Bag };

struct BagItem {
    MQLONG selector = 0;
    ItemKind kind = ItemKind::Integer;
    MQLONG integer = 0;
    std::string text;
    MQHBAG bag = MQHB_NONE;
};

struct Bag {
    MQLONG options = 0;
    bool system = false;  // made by mqExecute inside a response bag; the application may not delete it
    std::vector<BagItem> items;
    std::vector<MQLONG> inquiries;  // mqAddInquiry: the attributes an inquire command asks for
};

class Runtime {
  public:
    static Runtime& Instance();

    MQHCONN AddConnection(std::shared_ptr<Connection> connection);
    std::shared_ptr<Connection> FindConnection(MQHCONN handle);
    std::shared_ptr<Connection> RemoveConnection(MQHCONN handle);
    MQHOBJ NextObjectHandle();

    // Bags are only touched with the bag lock held.
    std::mutex& BagLock() { return bagMutex_; }
    MQHBAG AddBag(Bag bag);
    Bag* FindBag(MQHBAG handle);
    // Removes a bag and the system bags nested in it.
    void DeleteBag(MQHBAG handle);
    // Empties a bag, deleting the system bags nested in it.
    void ClearBag(Bag& bag);

  private:
    std::mutex connectionMutex_;
    std::map<MQHCONN, std::shared_ptr<Connection>> connections_;
    MQHCONN nextConnection_ = 1;
    MQHOBJ nextObject_ = 1;

    std::mutex bagMutex_;
    std::map<MQHBAG, std::unique_ptr<Bag>> bags_;
    MQHBAG nextBag_ = 1;
};

// Sets both codes when their pointers are usable.
inline void SetCodes(PMQLONG compCode, PMQLONG reason, MQLONG cc, MQLONG rc) {
    if (compCode) *compCode = cc;
    if (reason) *reason = rc;
}

}  // namespace mqstandin::lib
