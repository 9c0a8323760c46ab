/*
 * Reads and writes values under HKEY_LOCAL_MACHINE through the wide-character API, converting
 * names and texts at each call. Every function opens its key into a local Key, which closes it on
 * all return paths. Readers use Open and treat any failure as absence, while writers use Create
 * and report failures as errno numbers.
 */
#include "platform/SystemRegistry.h"
#include "platform/WinApi.h"

namespace platform::system_registry {
namespace {

// Owns at most one open key. Copying is forbidden because two owners would close the same handle
// twice.
class Key {
  public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (h_) ::RegCloseKey(h_);
    }
    // For an API call that stores a handle here. Use it once per object: a second handle would
    // replace the first without closing it.
    HKEY* Out() { return &h_; }
    HKEY Get() const { return h_; }

  private:
    HKEY h_ = nullptr;
};

LSTATUS Open(std::string_view key, Key& k) {
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, win::Wide(key).c_str(), 0, KEY_READ, k.Out());
}

// Opens the key when it exists already, and otherwise creates it along with any missing parents.
LSTATUS Create(std::string_view key, Key& k) {
    return ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, win::Wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_WRITE, nullptr, k.Out(), nullptr);
}

}  // namespace

std::optional<std::string> GetString(std::string_view key, std::string_view name) {
    Key k;
    if (Open(key, k) != ERROR_SUCCESS) return std::nullopt;
    std::wstring n = win::Wide(name);
    DWORD type = 0, size = 0;
    // This first query passes no buffer and only learns the type and the size in bytes.
    if (::RegQueryValueExW(k.Get(), n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // The API counts bytes, the string counts characters. "abc" stored with its terminator takes 8
    // bytes, giving room for 5 characters; the second query reports 8 again, so 4 remain and the
    // terminator is then dropped.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(k.Get(), n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                           &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();  // stored with its terminator
    return win::Narrow(value);
}

std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name) {
    Key k;
    if (Open(key, k) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    // A value larger than four bytes makes the query itself fail, before its type matters.
    if (::RegQueryValueExW(k.Get(), win::Wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                           &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

int SetString(std::string_view key, std::string_view name, std::string_view value) {
    Key k;
    if (LSTATUS r = Create(key, k)) return win::ErrnoOf(static_cast<DWORD>(r));
    std::wstring v = win::Wide(value);
    // The size is in bytes and must include the terminator: "abc" is written as (3 + 1) * 2 = 8
    // bytes.
    LSTATUS r = ::RegSetValueExW(k.Get(), win::Wide(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(v.c_str()),
                                 static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    return win::ErrnoOf(static_cast<DWORD>(r));
}

int SetDword(std::string_view key, std::string_view name, std::uint32_t value) {
    Key k;
    if (LSTATUS r = Create(key, k)) return win::ErrnoOf(static_cast<DWORD>(r));
    DWORD v = value;
    LSTATUS r = ::RegSetValueExW(k.Get(), win::Wide(name).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&v), sizeof v);
    return win::ErrnoOf(static_cast<DWORD>(r));
}

bool KeyExists(std::string_view key) {
    Key k;
    return Open(key, k) == ERROR_SUCCESS;
}

std::vector<std::string> SubKeys(std::string_view key) {
    std::vector<std::string> out;
    Key k;
    if (Open(key, k) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];  // a key name holds at most 255 characters
        // Set again for each key, because the call replaces the room available with the length of
        // the name found, without its terminator.
        DWORD size = 256;
        // Running past the last subkey ends the loop, as does any other failure, keeping the names
        // gathered so far.
        if (::RegEnumKeyExW(k.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.push_back(win::Narrow(std::wstring_view(name, size)));
    }
    return out;
}

}  // namespace platform::system_registry
