#pragma once
// stationctl's commands. Each command lives in its own file and registers itself with a static
// CommandRegistrar, so adding a command touches no shared table.
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Exit codes of every command.
inline constexpr int kExitOk = 0;        // the work was done
inline constexpr int kExitFaults = 1;    // the work found faults (a rejected line, a failed file)
inline constexpr int kExitUsage = 2;     // usage or set-up error
// send: an upload, backup or error directory could not be read or written
inline constexpr int kExitDirectory = 3;
// send, receive: another pass of the kind holds the home's pass lock; nothing was done
inline constexpr int kExitBusy = 4;

using CommandFn = int (*)(const std::vector<std::string>& args);

struct CommandInfo {
    std::string name;
    std::string summary;  // one line for the command list (UTF-8)
    CommandFn run;
};

struct CommandRegistrar {
    CommandRegistrar(std::string name, std::string summary, CommandFn run);
};

const std::vector<CommandInfo>& Commands();

// True when args holds -h or --help.
bool WantsHelp(const std::vector<std::string>& args);

// Prints a GBK text to stdout / stderr in the terminal's UTF-8, with a line end.
void PrintOut(std::string_view gbk);
void PrintErr(std::string_view gbk);

}  // namespace cli
