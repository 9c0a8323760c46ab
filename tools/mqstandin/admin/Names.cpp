/*
 * Small helpers for names and paths: checking and matching object names, reading fixed-width text
 * fields, and choosing the directory for stored data. They keep no state of their own.
 */
#include "mqstandin/Names.h"

#include <unistd.h>

#include <cstdlib>

namespace mqstandin {

bool IsValidObjectName(std::string_view name, std::size_t maxLength) {
    if (name.empty() || name.size() > maxLength) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '/' || c == '_' || c == '%';
        if (!ok) return false;
    }
    return true;
}

// Only a trailing '*' is a wildcard: "AB*" matches "AB" and "ABC" but not "A", and "*" alone
// matches every name.
bool MatchesGeneric(std::string_view generic, std::string_view name) {
    if (!generic.empty() && generic.back() == '*') {
        std::string_view prefix = generic.substr(0, generic.size() - 1);
        return name.substr(0, prefix.size()) == prefix;
    }
    return generic == name;
}

// The field need not be terminated, so width bounds the scan. Trailing blanks are padding and go:
// "AB  " gives "AB".
std::string FieldText(const char* field, std::size_t width) {
    if (!field) return {};
    std::size_t n = 0;
    while (n < width && field[n] != '\0') ++n;
    while (n > 0 && field[n - 1] == ' ') --n;
    return std::string(field, n);
}

// The first variable that is set and not empty wins.
std::string DataDirectory() {
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    if (std::string d = env("MQSTANDIN_DATA"); !d.empty()) return d;
    if (std::string d = env("XDG_DATA_HOME"); !d.empty()) return d + "/mqstandin";
    if (std::string d = env("HOME"); !d.empty()) return d + "/.local/share/mqstandin";
#ifdef _WIN32
    // Windows: the user's own application data, as Windows programs keep theirs
    if (std::string d = env("LOCALAPPDATA"); !d.empty()) return d + "/mqstandin";
    return "mqstandin";
#else
    return "/tmp/mqstandin-" + std::to_string(::getuid());
#endif
}

}  // namespace mqstandin
