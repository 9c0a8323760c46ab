#pragma once
// Where the running program lives, and where it finds what it brought: its data (the demo templates and
// samples) and its private helpers (the MQ stand-in's library and commands). Both are found relative to
// the program, so one build works from the build tree and from an installed prefix alike.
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

// The station's data directory, ending with the separator: $STATION_DATA_DIR when set, else the
// program's directory followed by the path from the installed program directory to the installed data
// directory (from bin/ to share/station/; the build tree mirrors it: build/bin/ and build/share/station/).
// The directory may not exist: callers check for the files they need and say where they looked.
std::string DataDirectory();
// The directory of the station's private libraries and helper programs (libmqstandin.so, mqbin/),
// ending with the separator: the program's directory in the build tree, where they are built beside the
// programs; the installed private directory (lib/station/ beside bin/) when that exists.
std::string HelperDirectory();

}  // namespace platform
