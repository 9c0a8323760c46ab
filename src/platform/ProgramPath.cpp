// The running program's path and process on POSIX; what follows from the path is ProgramDirectories.cpp.
#include "platform/ProgramPath.h"

#include <unistd.h>

namespace platform {

std::string ProgramPath() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

}  // namespace platform
