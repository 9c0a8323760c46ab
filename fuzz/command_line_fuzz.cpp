// Every stationctl command's line as CLI11 parses it, with the command's own definitions, validators
// and wording of a bad line, over fuzzed argument vectors. Only the parse runs, never the work: a line
// that parses is as far as the input reaches. The first byte picks the command; the rest is split at
// NUL bytes into the words after the command's name.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "cli/Command.h"
#include "cli/Home.h"

namespace {

fuzz::FuzzHome& TheHome() {
    static fuzz::FuzzHome home;
    return home;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cli::SetHome(platform::HomeLayout(TheHome().Path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<cli::CommandInfo>& commands = cli::Commands();
    if (commands.empty()) {
        std::fputs("command_line: no command registered\n", stderr);
        std::abort();
    }
    if (size == 0) return 0;
    const cli::CommandInfo& command = commands[data[0] % commands.size()];
    std::string_view rest = fuzz::AsText(data + 1, size - 1);
    std::vector<std::string> args;
    while (!rest.empty()) {
        std::size_t end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    const int exit = cli::RunCommand(command, args, /*run=*/false);
    if (exit != cli::kExitOk && exit != command.usageExit) {
        std::fprintf(stderr, "command_line: %s exited %d on a line it did not run\n", command.name.c_str(),
                     exit);
        std::abort();
    }
    return 0;
}
