// What follows from the program's own path alike on every system: its directory and names, and the
// data and helper directories found relative to it. ProgramPath() and ProcessId() are the system's.
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"
#include "platform/StationEnvironment.h"

// From the installed program directory to the installed data and helper directories; the build
// passes the paths its install rules use (GNUInstallDirs), these are the defaults of a plain prefix.
// The build tree mirrors the installed layout (bin/ beside share/station/) on Windows too.
#ifndef STATION_BIN_TO_DATA
#define STATION_BIN_TO_DATA "../share/station"
#endif
#ifndef STATION_BIN_TO_HELPERS
#define STATION_BIN_TO_HELPERS "../lib/station"
#endif

namespace platform {
namespace {

// The station joins paths with '/', which Windows takes as well: one separator throughout.
std::string WithSeparator(std::string dir) {
    dir = std::filesystem::path(dir).lexically_normal().generic_string();
    if (!dir.empty() && dir.back() != kPathSep) dir += kPathSep;
    return dir;
}

}  // namespace

std::string ProgramDirectory() {
    std::string p = ProgramPath();
    auto slash = p.find_last_of(kPathSep);
    return slash == std::string::npos ? std::string(".") + kPathSep : p.substr(0, slash + 1);
}

std::string ProgramFileName() {
    std::string p = ProgramPath();
    auto slash = p.find_last_of(kPathSep);
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string ProgramBaseName() {
    std::string name = ProgramFileName();
    return name.substr(0, name.find('.'));
}

std::string DataDirectory() {
    if (auto env = StationEnv().dataDir; env && !env->empty()) return WithSeparator(*env);
    return WithSeparator(ProgramDirectory() + STATION_BIN_TO_DATA);
}

// A library the station loads by path may sit anywhere; the build puts the stand-in's beside the programs.
std::string HelperDirectory() {
    std::string installed = WithSeparator(ProgramDirectory() + STATION_BIN_TO_HELPERS);
    return IsDirectory(installed) ? installed : ProgramDirectory();
}

}  // namespace platform
