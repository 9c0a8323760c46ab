// stationctl service exists on Windows (ServiceCommandWin.cpp); here it says so, for scripts that
// serve both systems. A POSIX system runs `stationctl run` under its own service manager (systemd).
#include <cstdio>
#include <memory>
#include <string>

#include "cli/Command.h"

namespace cli {
namespace {

RunFn Define(CLI::App& app) {
    auto action = std::make_shared<std::string>();
    app.description(
        "Installs, removes, starts or stops 'stationctl run' as a Windows service (Windows only). On this\n"
        "system run 'stationctl run' under the system's service manager instead (station@HOME.service).\n");
    app.footer("Exit status: 2 here (Windows only).\n");
    app.add_option("ACTION", *action, "install, remove, start or stop");
    // the work holds what the parser writes into, though it never reads it here
    return [action] {
        std::fputs(
            "stationctl service: Windows only; on this system run 'stationctl run' under the system's "
            "service manager instead\n",
            stderr);
        return kExitUsage;
    };
}

const CommandRegistrar kRegistrar("service", "stationctl run as a Windows service (Windows only)", &Define);

}  // namespace
}  // namespace cli
