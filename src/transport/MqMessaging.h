#pragma once
// One message onto or off a queue through the MQ interface: connect, open, put or get, close,
// disconnect, all within the call, so nothing stays connected between the station's passes.
#include <cstddef>
#include <string>
#include <string_view>

#include "mqcontrol/MqLibrary.h"

namespace transport {

struct MqTarget {
    std::string queueManager;  // empty: the default queue manager
    std::string queue;
};

// True when the entry points the transport needs (MQCONN, MQDISC, MQOPEN, MQCLOSE, MQPUT, MQGET) are all
// there.
bool HasMessagingEntryPoints(const mqcontrol::MqEntryPoints& mq);

// Puts one persistent message outside any unit of work. Returns kHvOk only when MQPUT said the message
// is on the queue; kHvMqConnectFailed, kHvMqOpenFailed or kHvMqPutFailed otherwise, with MQ's codes in
// `error`.
int PutMessage(const mqcontrol::MqEntryPoints& mq, const MqTarget& to, std::string_view message,
               std::string& error);

// Takes the first message off the queue without waiting. Returns kHvOk (the message in `message`),
// kHvNoMessage when none waits, kHvMessageTooLarge when the first one is longer than `capacity` (it
// stays on the queue), or kHvMqConnectFailed / kHvMqOpenFailed / kHvMqGetFailed with MQ's codes in
// `error`.
int GetMessage(const mqcontrol::MqEntryPoints& mq, const MqTarget& from, std::size_t capacity,
               std::string& message, std::string& error);

}  // namespace transport
