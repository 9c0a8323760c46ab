/*
 * Wraps the C environment calls, copying each view into a std::string because they need a
 * terminating null.
 */
#include "platform/Environment.h"

#include <cerrno>
#include <cstdlib>

namespace platform {

std::optional<std::string> GetEnv(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    // A variable set to empty text gives an empty string, not nullopt.
    if (!v) return std::nullopt;
    return std::string(v);
}

int SetEnv(std::string_view name, std::string_view value) {
    return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0 ? 0 : errno;
}

int UnsetEnv(std::string_view name) {
    return ::unsetenv(std::string(name).c_str()) == 0 ? 0 : errno;
}

}  // namespace platform
