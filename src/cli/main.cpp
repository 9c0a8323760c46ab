// stationctl: the station's core without windows, for servers, scripts and tests.
#include <cstdio>
#include <cstring>

#include "cli/Command.h"
#include "cli/Console.h"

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
    std::fprintf(to, "\n'stationctl COMMAND --help' tells more. Exit status: 0 done, 1 faults found, "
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
    std::printf("%s\n", ConsoleText(gbk).c_str());
}

void PrintErr(std::string_view gbk) {
    std::fprintf(stderr, "%s\n", ConsoleText(gbk).c_str());
}

}  // namespace cli

int main(int argc, char** argv) {
    cli::PrepareConsole();
    std::vector<std::string> all = cli::ProgramArguments(argc, argv);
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
        if (c.name == name) return c.run(args);
    std::fprintf(stderr, "stationctl: unknown command '%s'\n\n", name.c_str());
    cli::Usage(stderr);
    return cli::kExitUsage;
}
