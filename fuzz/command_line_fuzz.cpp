// Every stationctl command's line as CLI11 parses it, with the command's own definitions, validators
// and wording of a bad line, over fuzzed argument vectors. Only the parse runs, never the work: a line
// that parses is as far as the input reaches. The input is split at NUL bytes into words: the
// command's name, then the words after it. A name that is no command's is not a line of any.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "cli/Command.h"
#include "cli/Home.h"

namespace {

constexpr const char* kName = "command_line";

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
        fuzz::Broken(kName, "no command registered");
    }
    std::string_view rest = fuzz::AsText(data, size);
    std::size_t nameEnd = rest.find('\0');
    std::string_view name = rest.substr(0, nameEnd);
    auto known =
        std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == name; });
    if (known == commands.end()) return 0;
    const cli::CommandInfo& command = *known;
    std::vector<std::string> args;
    rest = nameEnd == std::string_view::npos ? std::string_view() : rest.substr(nameEnd + 1);
    while (!rest.empty()) {
        std::size_t end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    const int exit = cli::RunCommand(command, args, /*run=*/false);
    if (exit != cli::kExitOk && exit != command.usageExit)
        fuzz::Broken(kName, "a line gave an exit code other than 0 and the usage code");
    return 0;
}
