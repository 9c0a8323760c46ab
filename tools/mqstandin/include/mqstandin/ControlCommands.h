#pragma once
// The control commands of the stand-in (crtmqm, strmqm, endmqm, dltmqm, runmqsc, strmqcsv, endmqcsv,
// runmqlsr, endmqlsr, dspmq) with MQ's usual arguments, messages and exit codes, and the stand-in's
// own commands (chlstatus, depth) to change and show things from outside.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace mqstandin {

// Runs the command `name` with its arguments (without the program name) over the queue managers of
// DataDirectory(). `in` feeds runmqsc. Returns the command's exit code; an unknown name gives 2.
int RunControlCommand(std::string_view name, const std::vector<std::string>& args, std::istream& in,
                      std::ostream& out, std::ostream& err);

// The command a program name stands for: the base name of argv[0] ("/x/mqbin/crtmqm" -> "crtmqm").
std::string CommandNameFromProgram(std::string_view argv0);

}  // namespace mqstandin
