#pragma once
// The registry as the station uses it: keys such as "SOFTWARE\Harvo\MQ\CONFIG" holding named string
// and 32-bit values. On Windows this is HKEY_LOCAL_MACHINE; elsewhere one profile-format file, one
// section per key, `name="text"` for strings and `name=dword:XXXXXXXX` for numbers, each change
// written atomically. The file is $STATION_REGISTRY, or config/registry.ini beside the program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Registry {
  public:
    // Opens the registry stored in `file`; on Windows an empty name stands for Windows' own registry
    // (HKEY_LOCAL_MACHINE).
    explicit Registry(std::string file);
    // The registry of this machine: $STATION_REGISTRY, else Windows' own registry on Windows and
    // ProgramDirectory() + "config/registry.ini" elsewhere.
    static Registry Default();

    const std::string& File() const { return file_; }

    // A string value; nothing when the key or value is missing or holds a number.
    std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
    // A 32-bit value; nothing when the key or value is missing or holds a string.
    std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name) const;
    // Writes a value, creating the key; 0, EINVAL for a line end in the text, or the write error.
    int SetString(std::string_view key, std::string_view name, std::string_view value);
    int SetDword(std::string_view key, std::string_view name, std::uint32_t value);
    // True when the key exists.
    bool KeyExists(std::string_view key) const;
    // The names of the direct subkeys of `key`.
    std::vector<std::string> SubKeys(std::string_view key) const;

  private:
    std::string file_;
};

}  // namespace platform
