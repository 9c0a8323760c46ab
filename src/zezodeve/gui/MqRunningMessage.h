#pragma once
// WM_MQ_RUNNING: the message a program that knows the queue manager's applications are running sends
// to the open MQ configuration dialog. wParam 0 marks them running, so the dialog refuses to
// configure; any other wParam clears the mark. Here it is a local message to a socket file in the
// station's home (platform/LocalMessage.h), which only the station's own user can reach.
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"

namespace zezodeve {

inline constexpr unsigned WM_MQ_RUNNING = 0x0400 + 1011;  // WM_USER + 1011

// The socket file the open dialog listens on: home directory + "mqrunning.sock".
inline std::string MqRunningSocketPath(std::string_view homeDir) {
    return platform::HomeLayout(homeDir).MqRunningSocket();
}

}  // namespace zezodeve
