#include "platform/ProgramPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Environment.h"
#include "platform/FileSystem.h"

// From the installed program directory to the installed data and helper directories; the build
// passes the paths its install rules use (GNUInstallDirs), these are the defaults of a plain prefix.
#ifndef STATION_BIN_TO_DATA
#define STATION_BIN_TO_DATA "../share/station"
#endif
#ifndef STATION_BIN_TO_HELPERS
#define STATION_BIN_TO_HELPERS "../lib/station"
#endif

namespace platform {
namespace {

std::string WithSeparator(std::string dir) {
    dir = std::filesystem::path(dir).lexically_normal().string();
    if (!dir.empty() && dir.back() != kPathSep) dir += kPathSep;
    return dir;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ProgramPath() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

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

int ProcessId() {
    return static_cast<int>(::getpid());
}

std::string DataDirectory() {
    if (auto env = GetEnv("STATION_DATA_DIR"); env && !env->empty()) return WithSeparator(*env);
    return WithSeparator(ProgramDirectory() + STATION_BIN_TO_DATA);
}

std::string HelperDirectory() {
    std::string installed = WithSeparator(ProgramDirectory() + STATION_BIN_TO_HELPERS);
    return IsDirectory(installed) ? installed : ProgramDirectory();
}

}  // namespace platform
