#pragma once
// How every MQ object of this host is named, and which texts may become part of a generated MQSC
// file or script. The names are plain concatenations: B is the host's name base ("Host05"), R a remote
// queue manager, Q a queue suffix, X the queue manager a transmit queue leads to, N a channel's name
// without its "CH".
#include <cstddef>
#include <string>
#include <string_view>

namespace zezodeve {

// MQ's limits on object names: queues and queue managers 48 characters, channels 20.
inline constexpr std::size_t kMaxObjectName = 48;
inline constexpr std::size_t kMaxChannelName = 20;

// "QM" + B: this host's queue manager, or "QM" + R, a remote one.
std::string QueueManagerName(std::string_view base);
// "QL" + B + Q: a local queue (also "QL" + R + Q, the target of a remote queue).
std::string LocalQueueName(std::string_view base, std::string_view suffix);
// "QL" + B + "PROGRESS": the local queue where the station's send pass keeps how far each flat file
// went, committed with the file's messages (zez2a.ini's progressQName).
std::string ProgressQueueName(std::string_view base);
inline constexpr std::string_view kProgressQueueSuffix = "PROGRESS";
// "QX" + B + X: the transmit queue towards X.
std::string TransmitQueueName(std::string_view base, std::string_view towards);
// "QR" + B + R + Q: the remote queue pointing at "QL" + R + Q on "QM" + R.
std::string RemoteQueueName(std::string_view base, std::string_view qmgr, std::string_view suffix);
// "CH" + N: a channel as MQ knows it.
std::string ChannelName(std::string_view name);
// "QX" + N: the transmit queue a sending channel serves.
std::string ChannelTransmitQueue(std::string_view name);

// True when `name` is non-empty, at most `maxLength` characters, and holds only what MQ allows in an
// object name (letters, digits, '.', '/', '_', '%'), so it can stand in quotes in MQSC and as a word
// of a script line without changing what either does.
bool IsMqName(std::string_view name, std::size_t maxLength = kMaxObjectName);
// True when "CH" + `name` is a channel name MQ takes and `name` holds no '%': the receiving channel's
// name is written into the environment script, where '%' would start a variable.
bool IsChannelName(std::string_view name);
// True for a channel's connection name such as "192.0.2.10(1414)" or "a.example(1414),b(1415)":
// host names, addresses, ports in parentheses and commas, nothing that could end the MQSC quote.
bool IsConnName(std::string_view conn);
// True for a TCP port written as 1 to 5 decimal digits with a value from 1 to 65535.
bool IsPortNumber(std::string_view port);

}  // namespace zezodeve
