/*
 * Reads and writes the INI file that selects the signing card. Both directions build the path with
 * CardSettingsPath, and Prefix also anchors a relative module path at the home.
 */
#include "settings/CardSettings.h"

#include "platform/FileSystem.h"
#include "platform/Profile.h"

namespace settings {
namespace {

constexpr std::string_view kSection = "Card";

std::string Prefix(std::string_view homeDir) {
    std::string dir(homeDir);
    // An empty home stays empty, so the path is relative to the current directory; a separator
    // added here would make it start at the root.
    if (!dir.empty() && dir.back() != platform::kPathSep) dir += platform::kPathSep;
    return dir;
}

}  // namespace

std::string CardSettingsPath(std::string_view homeDir) {
    return Prefix(homeDir) + "config" + platform::kPathSep + "card.ini";
}

int ReadCardSettings(std::string_view homeDir, CardSettings& card, std::string& error) {
    // Clearing first keeps values of an earlier read out and makes the software card the starting
    // kind.
    card = {};
    std::string path = CardSettingsPath(homeDir);
    std::string type = platform::GetProfileString(path, kSection, "Type", "software");
    card.module = platform::GetProfileString(path, kSection, "Module", "");
    card.tokenLabel = platform::GetProfileString(path, kSection, "TokenLabel", "");
    card.keyLabel = platform::GetProfileString(path, kSection, "KeyLabel", "");
    // Module and labels are already in the card here, but for the software card the module is
    // neither required nor resolved.
    if (platform::EqualsNoCase(type, "software")) return 0;
    if (!platform::EqualsNoCase(type, "pkcs11")) {
        error = path + ": Type=" + type + " is neither software nor pkcs11";
        return kCardSettingsInvalid;
    }
    // Set before the module check, so a failure for a missing module still leaves the kind as
    // Pkcs11.
    card.kind = CardSettings::Kind::Pkcs11;
    if (card.module.empty()) {
        error = path + ": Type=pkcs11 needs Module=, the path of the PKCS#11 module";
        return kCardSettingsInvalid;
    }
    // a bare library name is found the way the system finds libraries; any other path is the home's
    if (card.module.find(platform::kPathSep) != std::string::npos &&
        card.module.front() != platform::kPathSep)
        card.module = Prefix(homeDir) + card.module;
    return 0;
}

int WriteCardSettings(std::string_view homeDir, const CardSettings& card) {
    std::string text =
        "; the card the station signs with (software: card/ of the home; pkcs11: a token)\r\n"
        "[Card]\r\nType=";
    text += card.kind == CardSettings::Kind::Pkcs11 ? "pkcs11" : "software";
    text += "\r\nModule=" + card.module + "\r\nTokenLabel=" + card.tokenLabel +
            "\r\nKeyLabel=" + card.keyLabel + "\r\n";
    return platform::WriteFileAtomically(CardSettingsPath(homeDir), text);
}

}  // namespace settings
