#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"
#include "platform/WinApi.h"

namespace platform {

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

}  // namespace platform
