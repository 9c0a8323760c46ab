#pragma once
// Windows' own registry under HKEY_LOCAL_MACHINE, for platform::Registry when no registry file is
// named (Windows only; RegCreateKeyEx, RegSetValueEx, RegQueryValueEx, RegEnumKeyEx). Names and
// values are GBK, passed to the wide-character API.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::system_registry {

// A REG_SZ value; nothing when the key or value is missing or is of another type.
std::optional<std::string> GetString(std::string_view key, std::string_view name);
// A REG_DWORD value; nothing when the key or value is missing or is of another type.
std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name);
// Writes a value, creating the key; 0 or the errno number of the failure (EACCES without the rights).
int SetString(std::string_view key, std::string_view name, std::string_view value);
int SetDword(std::string_view key, std::string_view name, std::uint32_t value);
bool KeyExists(std::string_view key);
std::vector<std::string> SubKeys(std::string_view key);

}  // namespace platform::system_registry
