#pragma once
// The message descriptor as the stand-in keeps it with a message. On put every field of the caller's
// MQMD is kept, with the values MQ resolves (priority and persistence as the queue defines them, a
// new MsgId when none or a new one is asked for) and the context MQ fills in (user, program, GMT put
// date and time) unless the put options say the caller sets it; on get the caller's MQMD gets them
// back, with the backout count and the expiry left. Only the fields of the caller's MQMD version are
// read or written.
#include <cstdint>

#include "mqstandin/MqApi.h"
#include "mqstandin/QueueManagerStore.h"

namespace mqstandin::lib {

// The queue manager's coded character set, which MQCCSI_Q_MGR stands for.
inline constexpr MQLONG kQueueManagerCcsid = 819;
inline constexpr MQLONG kMaxPriority = 9;

// Checks the caller's descriptor and fills the message's fields from it. MQRC_NONE, or the reason
// the put is refused for (MQRC_PRIORITY_ERROR, MQRC_PERSISTENCE_ERROR, MQRC_EXPIRY_ERROR).
// `nowMs` is the time of the put, for the expiry.
MQLONG TakeDescriptor(const MQMD& md, MQLONG putOptions, std::int64_t nowMs, StoredMessage& m);

// After the store has put it: the fields MQ gives back to the putter (MsgId, CorrelId, the context),
// into the caller's descriptor and into the copy kept with the message.
void ReturnPutFields(StoredMessage& m, MQLONG putOptions, MQMD& md);

// The kept descriptor into the caller's, with BackoutCount and the Expiry left at `nowMs`.
void GiveDescriptor(const StoredMessage& m, std::int64_t nowMs, MQMD& md);

}  // namespace mqstandin::lib
