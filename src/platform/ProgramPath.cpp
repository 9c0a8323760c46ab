#include "platform/ProgramPath.h"

#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {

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

int ProcessId() { return static_cast<int>(::getpid()); }

}  // namespace platform
