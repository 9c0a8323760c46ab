#pragma once
// What the source files of QueueManagerStore share, one file per concept: the store's files
// (QueueManagerStore.cpp), its schema (StoreSchema.cpp), the queue manager's state
// (QueueManagerState.cpp), queues and messages (StoreQueues.cpp), channels (StoreChannels.cpp) and
// units of work (StoreUnits.cpp). Not part of the store's contract.
#include <chrono>
#include <cstddef>
#include <string>

#include "mqstandin/QueueManagerStore.h"

namespace mqstandin {

namespace sql {
class Database;
}

// The tables of a new queue manager, at the newest schema version.
extern const char* const kSchema;
// Brings an opened queue manager made by an older stand-in to the newest schema, in one write
// transaction; kStoreOk (also when there is nothing to do) or kStoreFailed.
int UpgradeSchema(sql::Database& db);

// Backs out every unit of work there is, as a start or an end of the queue manager does.
extern const char* const kBackoutAll;

// How much of an owner's lock file is mapped (POSIX): room for the lines of about a thousand queues;
// a unit that uses more writes the rest with write calls.
inline constexpr std::size_t kLockMapBytes = 1 << 16;

// Local "YYYY-MM-DD HH.MM.SS" of an instant, as the queue manager's creation and start are kept.
inline std::string Stamp(std::chrono::system_clock::time_point t) {
    return ChannelDate(t) + " " + ChannelTime(t);
}

}  // namespace mqstandin
