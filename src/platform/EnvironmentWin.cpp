// The environment on Windows, in UTF-16 and given to the station as GBK. The C runtime's copy and the
// system's (which CreateProcess hands on) are changed together.
#include <cerrno>
#include <cstdlib>

#include "platform/Environment.h"
#include "platform/WinApi.h"

namespace platform {

std::optional<std::string> GetEnv(std::string_view name) {
    const wchar_t* v = ::_wgetenv(win::Wide(name).c_str());
    if (!v) return std::nullopt;
    return win::Narrow(v);
}

int SetEnv(std::string_view name, std::string_view value) {
    std::wstring n = win::Wide(name), v = win::Wide(value);
    if (!::SetEnvironmentVariableW(n.c_str(), v.c_str())) return win::LastErrno();
    // the C runtime holds no empty values: an empty one removes its copy, as Windows programs expect
    return ::_wputenv_s(n.c_str(), v.c_str()) == 0 ? 0 : EINVAL;
}

int UnsetEnv(std::string_view name) {
    std::wstring n = win::Wide(name);
    ::SetEnvironmentVariableW(n.c_str(), nullptr);
    return ::_wputenv_s(n.c_str(), L"") == 0 ? 0 : EINVAL;
}

}  // namespace platform
