#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> GetEnv(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace platform
