#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What separates the directories of PATH.
#ifdef _WIN32
inline constexpr char kPathListSep = ';';
#else
inline constexpr char kPathListSep = ':';
#endif

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> GetEnv(std::string_view name);
// Sets (or, UnsetEnv, removes) a variable of this process, seen by the programs it starts; 0 or the
// error.
int SetEnv(std::string_view name, std::string_view value);
int UnsetEnv(std::string_view name);

}  // namespace platform
