#pragma once
// Telling the service manager how the service stands: systemd's notification protocol (sd_notify(3)),
// one datagram of NAME=VALUE lines on the AF_UNIX socket named by $NOTIFY_SOCKET ("@" first: an
// abstract name). Written here rather than taken from libsystemd: the protocol is documented as stable,
// it is these few lines, and the station then runs unchanged where there is no systemd.
#include <string>
#include <string_view>

namespace platform {

// Sends `state` (for example "READY=1\nSTATUS=waiting") when $NOTIFY_SOCKET is set. Returns 1 when
// sent, 0 when there is no socket to tell (not run by a service manager), or a negative error number
// when the socket is named but cannot be reached or the name is too long.
int NotifyServiceManager(std::string_view state);

}  // namespace platform
