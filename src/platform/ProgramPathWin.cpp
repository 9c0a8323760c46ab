// The running program's path and process on Windows; what follows from the path is
// ProgramDirectories.cpp.
#include <string>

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

int ProcessId() {
    return static_cast<int>(::GetCurrentProcessId());
}

}  // namespace platform
