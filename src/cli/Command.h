#pragma once
// stationctl's commands. Each command lives in its own file and registers itself with a static
// CommandRegistrar, so adding a command touches no shared table.
//
// How a command declares its options (one definition, parsed by CLI11 for every command alike):
//
//   struct Options { int waitSeconds = 0; bool once = false; };
//   int Run(const Options& o) { ... }                      // the work, once the line has parsed
//   RunFn Define(CLI::App& app) {
//       auto o = std::make_shared<Options>();
//       app.description("what the command does ...");     // GBK literals as everywhere: main
//       app.footer("Exit status: 0 ..., 2 usage error."); // converts every help text to UTF-8
//       app.add_option("--wait", o->waitSeconds, "...")->type_name("SECONDS")
//           ->check(WholeNumber(0, 86400, "a number of seconds from 0 to 86400"));
//       app.add_flag("--once", o->once, "...");            // ->excludes(other) for exclusive ones,
//       return [o] { return Run(*o); };                    // app.add_subcommand for `cmd action`
//   }
//   const CommandRegistrar kRegistrar("name", "one line for the command list", &Define);
//
// main gives every command -h/--help (help on stdout, exit 0) and one wording for a bad line on
// stderr, "stationctl NAME: <what is wrong>" and "(stationctl NAME --help tells more)", with the
// command's usage exit code (kExitUsage unless it registers another). An option given twice takes
// the last value. The work runs while `app` lives: it may ask a subcommand whether it was parsed().
// A check a validator cannot make (a value against the settings, a file's content) stays in the work.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Exit codes of every command.
inline constexpr int kExitOk = 0;      // the work was done
inline constexpr int kExitFaults = 1;  // the work found faults (a rejected line, a failed file)
inline constexpr int kExitUsage = 2;   // usage or set-up error
// send: an upload, backup or error directory could not be read or written
inline constexpr int kExitDirectory = 3;
// send, receive: another pass of the kind holds the home's pass lock; nothing was done
inline constexpr int kExitBusy = 4;
// send, receive: the home cannot be written where a pass writes (run/, log/: a read-only file system,
// no right to); nothing was done
inline constexpr int kExitHomeUnwritable = 5;

// The work of a command whose line has parsed; returns the exit code.
using RunFn = std::function<int()>;
// Declares the command's options on `app` (named after the command) and returns its work.
using DefineFn = RunFn (*)(CLI::App& app);

struct CommandInfo {
    std::string name;
    std::string summary;  // one line for the command list (UTF-8)
    DefineFn define;
    int usageExit;  // the exit code of a line that does not parse
};

struct CommandRegistrar {
    CommandRegistrar(std::string name, std::string summary, DefineFn define, int usageExit = kExitUsage);
};

const std::vector<CommandInfo>& Commands();

// The command list and how to ask for more, on `to`.
void Usage(std::FILE* to);

// Parses `args` (the words after the command's name) with the command's own definitions and, when
// `run`, does its work. Returns the work's exit code; 0 after help on stdout (and after a line that
// parsed, when not `run`); the command's usage exit after the wording of a bad line on stderr.
int RunCommand(const CommandInfo& command, std::vector<std::string> args, bool run = true);

// A validator for a whole number from `min` to `max`, digits only; refuses anything else with
// "OPTION needs <what>".
CLI::Validator WholeNumber(long long min, long long max, std::string what);

// Prints a GBK text to stdout / stderr in the terminal's UTF-8, with a line end.
void PrintOut(std::string_view gbk);
void PrintErr(std::string_view gbk);

}  // namespace cli
