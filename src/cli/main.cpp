// stationctl: the station's core without windows, for servers, scripts and tests.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/Home.h"
#include "log/HVLog.h"
#include "platform/Clock.h"
#include "platform/ProcessSafety.h"
#include "platform/StationEnvironment.h"

int main(int argc, char** argv) {
    // before a secret is read or a file made
    if (int e = platform::ProtectProcess())
        std::fprintf(stderr, "stationctl: core dumps could not be turned off: %s\n", std::strerror(e));
    cli::PrepareConsole();
    std::vector<std::string> all = cli::ProgramArguments(argc, argv);
    // the one place the current directory becomes the home; the logger writes under it from now on
    cli::SetHome(platform::HomeLayout::CurrentDirectory());
    platform::TakeStationEnvironment();
    logs::HVLogConfigure(cli::Home().Root(), platform::DefaultClock());
    if (all.size() < 2) {
        cli::Usage(stderr);
        return cli::kExitUsage;
    }
    std::string name = all[1];
    if (name == "-h" || name == "--help" || name == "help") {
        cli::Usage(stdout);
        return cli::kExitOk;
    }
    std::vector<std::string> args(all.begin() + 2, all.end());
    for (const auto& c : cli::Commands())
        if (c.name == name) return cli::RunCommand(c, args);
    std::fprintf(stderr, "stationctl: unknown command '%s'\n\n", name.c_str());
    cli::Usage(stderr);
    return cli::kExitUsage;
}
