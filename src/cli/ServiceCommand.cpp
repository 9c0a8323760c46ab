// stationctl service exists on Windows (ServiceCommandWin.cpp); here it says so, for scripts that
// serve both systems. A POSIX system runs `stationctl run` under its own service manager (systemd).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace cli {
namespace {

int Run(const std::vector<std::string>& args) {
    std::fprintf(WantsHelp(args) ? stdout : stderr,
                 "usage: stationctl service install|remove|start|stop (Windows only)\n"
                 "On this system run 'stationctl run' under the system's service manager instead.\n");
    return WantsHelp(args) ? kExitOk : kExitUsage;
}

const CommandRegistrar kRegistrar("service", "stationctl run as a Windows service (Windows only)", &Run);

}  // namespace
}  // namespace cli
