#pragma once
// Where the running program lives.
#include <string>

namespace platform {

// Full path of the running executable (empty when it cannot be found).
std::string ProgramPath();
// Directory of the running executable, ending with the separator.
std::string ProgramDirectory();
// File name of the running executable without directory.
std::string ProgramFileName();
// File name of the running executable without directory and without anything from its first '.' on.
std::string ProgramBaseName();
// Process identifier.
int ProcessId();

}  // namespace platform
