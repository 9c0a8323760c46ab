// stationctl: the station's core without windows, for servers, scripts and tests.
#include <cstdio>
#include <cstring>

#include "cli/Command.h"
#include "cli/Home.h"
#include "log/HVLog.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/StationEnvironment.h"

namespace cli {
namespace {

std::vector<CommandInfo>& Registry() {
    static std::vector<CommandInfo> commands;
    return commands;
}

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: stationctl COMMAND [options]\n"
                 "Runs the station's work without a window, in the current directory (the station's home).\n"
                 "\ncommands:\n");
    for (const auto& c : Commands()) std::fprintf(to, "  %-10s %s\n", c.name.c_str(), c.summary.c_str());
    std::fprintf(to,
                 "\n'stationctl COMMAND --help' tells more. Exit status: 0 done, 1 faults found, "
                 "2 usage or set-up error, 4 another pass of the kind runs in the home.\n");
}

}  // namespace

CommandRegistrar::CommandRegistrar(std::string name, std::string summary, CommandFn run) {
    Registry().push_back({std::move(name), std::move(summary), run});
}

const std::vector<CommandInfo>& Commands() {
    return Registry();
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "-h" || a == "--help") return true;
    return false;
}

void PrintOut(std::string_view gbk) {
    std::printf("%s\n", platform::GbkToUtf8(gbk).c_str());
}

void PrintErr(std::string_view gbk) {
    std::fprintf(stderr, "%s\n", platform::GbkToUtf8(gbk).c_str());
}

}  // namespace cli

int main(int argc, char** argv) {
    // the one place the current directory becomes the home; the logger writes under it from now on
    cli::SetHome(platform::HomeLayout::CurrentDirectory());
    platform::TakeStationEnvironment();
    logs::HVLogConfigure(cli::Home().Root(), platform::DefaultClock());
    if (argc < 2) {
        cli::Usage(stderr);
        return cli::kExitUsage;
    }
    std::string name = argv[1];
    if (name == "-h" || name == "--help" || name == "help") {
        cli::Usage(stdout);
        return cli::kExitOk;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : cli::Commands())
        if (c.name == name) return c.run(args);
    std::fprintf(stderr, "stationctl: unknown command '%s'\n\n", name.c_str());
    cli::Usage(stderr);
    return cli::kExitUsage;
}
