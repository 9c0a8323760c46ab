/*
 * Reads and writes named text and 32-bit values in one profile file, where a section is a key.
 * Getters fetch the stored text through Raw and decide its type from its form alone: quotes mean
 * text, a dword: prefix means a number, and anything else counts as absent. Setters create the
 * file's directory, then write the same forms. Nothing is cached, so each call reads the file
 * again. On Windows an empty file name sends the calls to system_registry instead.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/Profile.h"
#include "platform/ProgramPath.h"
#include "platform/StationEnvironment.h"
#ifdef _WIN32
#include "platform/SystemRegistry.h"
#endif

namespace platform {
namespace {

constexpr std::string_view kDwordPrefix = "dword:";

// The stored text of a value as written: strings in quotes (so their blanks survive the reader's
// trimming), numbers as dword:XXXXXXXX.
std::optional<std::string> Raw(const std::string& file, std::string_view key, std::string_view name) {
    // The raw reader is needed because the quotes tell text from a number. The first matching name
    // wins.
    for (const auto& [k, v] : GetProfileSectionRaw(file, key))
        if (EqualsNoCase(k, name)) return v;
    return std::nullopt;
}

int EnsureDirectory(const std::string& file) {
    auto slash = file.find_last_of(kPathSep);
    // A bare file name or one directly under the root has no directory to create.
    if (slash == std::string::npos || slash == 0) return 0;
    return CreateDirectories(file.substr(0, slash));
}

}  // namespace

Registry::Registry(std::string file) : file_(std::move(file)) {}

Registry Registry::Default() {
    if (auto env = StationEnv().registryFile; env && !env->empty()) return Registry(*env);
    return Registry(HomeLayout(ProgramDirectory()).RegistryFile());
}

std::optional<std::string> Registry::GetString(std::string_view key, std::string_view name) const {
#ifdef _WIN32
    if (file_.empty()) return system_registry::GetString(key, name);
#endif
    auto v = Raw(file_, key, name);
    // The length test comes first because a lone quote would pass as both the opening and the
    // closing one. Only the outer pair is removed, so quotes inside the text survive.
    if (!v || v->size() < 2 || v->front() != '"' || v->back() != '"') return std::nullopt;
    return v->substr(1, v->size() - 2);
}

std::optional<std::uint32_t> Registry::GetDword(std::string_view key, std::string_view name) const {
#ifdef _WIN32
    if (file_.empty()) return system_registry::GetDword(key, name);
#endif
    auto v = Raw(file_, key, name);
    if (!v || v->rfind(kDwordPrefix, 0) != 0) return std::nullopt;
    std::string hex = v->substr(kDwordPrefix.size());
    char* end = nullptr;
    unsigned long n = std::strtoul(hex.c_str(), &end, 16);
    // Accepts the value only when hex digits were read to the very end: dword:0000000a gives 10,
    // while dword:0g is refused.
    if (hex.empty() || *end != '\0' || n > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

int Registry::SetString(std::string_view key, std::string_view name, std::string_view value) {
    // A value takes one line of the file, so a line end inside it would start another line. The
    // test precedes the Windows branch, so both stores refuse it.
    if (value.find_first_of("\r\n") != std::string_view::npos) return EINVAL;
#ifdef _WIN32
    if (file_.empty()) return system_registry::SetString(key, name, value);
#endif
    if (int e = EnsureDirectory(file_)) return e;
    return WriteProfileString(file_, key, name, "\"" + std::string(value) + "\"") == 0 ? 0 : EIO;
}

int Registry::SetDword(std::string_view key, std::string_view name, std::uint32_t value) {
#ifdef _WIN32
    if (file_.empty()) return system_registry::SetDword(key, name, value);
#endif
    if (int e = EnsureDirectory(file_)) return e;
    char buf[16];
    // Padded to eight digits: 255 is stored as dword:000000ff.
    std::snprintf(buf, sizeof buf, "%08x", value);
    return WriteProfileString(file_, key, name, std::string(kDwordPrefix) + buf) == 0 ? 0 : EIO;
}

bool Registry::KeyExists(std::string_view key) const {
#ifdef _WIN32
    if (file_.empty()) return system_registry::KeyExists(key);
#endif
    for (const auto& s : GetProfileSectionNames(file_))
        if (EqualsNoCase(s, key)) return true;
    return false;
}

std::vector<std::string> Registry::SubKeys(std::string_view key) const {
#ifdef _WIN32
    if (file_.empty()) return system_registry::SubKeys(key);
#endif
    std::vector<std::string> out;
    std::string prefix = std::string(key);
    if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
    for (const auto& s : GetProfileSectionNames(file_)) {
        // Skips the key itself and sections that merely share its first letters, because the
        // prefix ends with a backslash.
        if (s.size() <= prefix.size() || !EqualsNoCase(std::string_view(s).substr(0, prefix.size()), prefix))
            continue;
        std::string rest = s.substr(prefix.size());
        auto sep = rest.find('\\');
        // For key A, section A\B\C gives child B, even when no section A\B exists. With no further
        // backslash, the whole rest is the child.
        std::string child = rest.substr(0, sep);
        bool known = false;
        for (const auto& c : out) known = known || EqualsNoCase(c, child);
        if (!known) out.push_back(child);
    }
    return out;
}

}  // namespace platform
