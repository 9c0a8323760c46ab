#include <filesystem>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"
#include "platform/WinApi.h"

// From the program directory to the data and helper directories, as on POSIX: the build tree mirrors
// the installed layout (bin/ beside share/station/).
#ifndef STATION_BIN_TO_DATA
#define STATION_BIN_TO_DATA "../share/station"
#endif
#ifndef STATION_BIN_TO_HELPERS
#define STATION_BIN_TO_HELPERS "../lib/station"
#endif

namespace platform {
namespace {

std::string WithSeparator(std::string dir) {
    dir = std::filesystem::path(dir).lexically_normal().generic_string();
    if (!dir.empty() && dir.back() != kPathSep) dir += kPathSep;
    return dir;
}

}  // namespace

std::string ProgramPath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);  // cut short: the path is longer than the buffer
    }
    // the station joins paths with '/', which Windows takes as well; one separator throughout
    for (auto& c : buf)
        if (c == L'\\') c = L'/';
    return win::Narrow(buf);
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
    return static_cast<int>(::GetCurrentProcessId());
}

std::string DataDirectory() {
    if (auto env = GetEnv("STATION_DATA_DIR"); env && !env->empty()) return WithSeparator(*env);
    return WithSeparator(ProgramDirectory() + STATION_BIN_TO_DATA);
}

// A DLL the station loads by path may sit anywhere; the build puts the stand-in's beside the programs.
std::string HelperDirectory() {
    std::string installed = WithSeparator(ProgramDirectory() + STATION_BIN_TO_HELPERS);
    return IsDirectory(installed) ? installed : ProgramDirectory();
}

}  // namespace platform
