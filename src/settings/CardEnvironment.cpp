/*
 * Works out which environment variables a card module needs and which ones an environment file
 * names, so that the two lists can be compared. Both work on values passed in and read neither the
 * disk nor the process environment.
 */
#include "settings/CardEnvironment.h"

#include <algorithm>
#include <cctype>

namespace settings {

std::vector<std::string> CardEnvironmentNeeds(const CardSettings& card) {
    if (card.kind != CardSettings::Kind::Pkcs11) return {};
    // the module's file name, whatever directory or case it is given in
    std::string name = card.module.substr(card.module.find_last_of("/\\") + 1);
    // The cast to unsigned char matters: tolower is undefined for negative values, which plain
    // char can give for non-ASCII bytes.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // Only the file name counts: "/opt/softhsm/other.so" does not match, "/usr/lib/libSoftHSM2.so"
    // does.
    if (name.find("softhsm") != std::string::npos) return {"SOFTHSM2_CONF"};
    return {};
}

std::vector<std::string> EnvironmentFileNames(std::string_view text) {
    std::vector<std::string> names;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // For a last line without a line end, end is npos and substr takes the rest.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#' || line[start] == ';') continue;
        line = line.substr(start);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name(line.substr(0, eq));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        // A line such as "=x" has no name and is dropped; a repeated name keeps its first place.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

}  // namespace settings
