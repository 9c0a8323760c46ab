/*
 * Converts between the home's card ini file and CardSettings. Reading resets the target, takes the
 * raw values, and checks them only when the type is pkcs11; writing puts the same keys back. The
 * key ID is hex in the file and raw bytes in memory, with FromHex and ToHex as the two directions.
 */
#include "settings/CardSettings.h"

#include <optional>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/Profile.h"

namespace settings {
namespace {

constexpr std::string_view kSection = "Card";

// The bytes of an even number of hex digits; nothing for anything else.
std::optional<std::string> FromHex(std::string_view hex) {
    // Empty input passes and gives an empty ID, so a missing KeyId is not an error.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (char c : hex.substr(i, 2)) {
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) return std::nullopt;
            // The first digit of a pair is the high half: "1f" gives 1 * 16 + 15 = 31.
            value = value * 16 + digit;
        }
        out += static_cast<char>(value);
    }
    return out;
}

std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Taking the bytes as unsigned keeps c >> 4 within 0 to 15; a negative char would index
    // outside kDigits.
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

}  // namespace

std::string CardSettingsPath(std::string_view homeDir) {
    return platform::HomeLayout(homeDir).CardSettings();
}

int ReadCardSettings(std::string_view homeDir, CardSettings& card, std::string& error) {
    // Starting from defaults keeps values of an earlier read out of the result.
    card = {};
    std::string path = CardSettingsPath(homeDir);
    std::string type = platform::GetProfileString(path, kSection, "Type", "software");
    card.module = platform::GetProfileString(path, kSection, "Module", "");
    card.tokenLabel = platform::GetProfileString(path, kSection, "TokenLabel", "");
    card.keyLabel = platform::GetProfileString(path, kSection, "KeyLabel", "");
    std::string keyId = platform::GetProfileString(path, kSection, "KeyId", "", 260);
    // The software card returns before the checks, so a bad KeyId or an empty Module does not
    // matter to it. The module and label texts read above stay in card all the same.
    if (platform::EqualsNoCase(type, "software")) return 0;
    if (!platform::EqualsNoCase(type, "pkcs11")) {
        error = path + ": Type=" + type + " is neither software nor pkcs11";
        return kCardSettingsInvalid;
    }
    card.kind = CardSettings::Kind::Pkcs11;
    std::optional<std::string> id = FromHex(keyId);
    // The kind is already Pkcs11 here, so a caller that ignores the error code would see a pkcs11
    // card without its key ID.
    if (!id) {
        error = path + ": KeyId=" + keyId + " is not the hex of a CKA_ID";
        return kCardSettingsInvalid;
    }
    card.keyId = *id;
    // This check also protects the front() call below, which needs a non-empty string. After it,
    // "lib/p11.so" is resolved against the home, while "p11.so" and "/usr/lib/p11.so" stay as
    // given, with '/' as the separator.
    if (card.module.empty()) {
        error = path + ": Type=pkcs11 needs Module=, the path of the PKCS#11 module";
        return kCardSettingsInvalid;
    }
    // a bare library name is found the way the system finds libraries; any other path is the home's
    if (card.module.find(platform::kPathSep) != std::string::npos &&
        card.module.front() != platform::kPathSep)
        card.module = platform::HomeLayout(homeDir).Resolve(card.module);
    return 0;
}

int WriteCardSettings(std::string_view homeDir, const CardSettings& card) {
    std::string text =
        "; the card the station signs with (software: card/ of the home; pkcs11: a token)\r\n"
        "[Card]\r\nType=";
    text += card.kind == CardSettings::Kind::Pkcs11 ? "pkcs11" : "software";
    // The keys are written for a software card too, so its module and labels survive a write and a
    // read. The ID goes out as hex because its bytes need not be printable text.
    text += "\r\nModule=" + card.module + "\r\nTokenLabel=" + card.tokenLabel +
            "\r\nKeyLabel=" + card.keyLabel + "\r\nKeyId=" + ToHex(card.keyId) + "\r\n";
    return platform::WriteFileAtomically(CardSettingsPath(homeDir), text);
}

}  // namespace settings
