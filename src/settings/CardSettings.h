#pragma once
// config/card.ini: which card the station signs with. Without the file (or with Type=software) it is
// the software card in card/ of the home; Type=pkcs11 names a PKCS#11 module and, optionally, the
// token's label and the key's label and ID (KeyId=, the hex of its CKA_ID): where several keys that
// can sign answer them, the card refuses to choose. The PIN is never in this file: it stays in the secret
// store.
#include <string>
#include <string_view>

namespace settings {

// an unknown Type, Type=pkcs11 without a Module, or a KeyId that is not hex
inline constexpr int kCardSettingsInvalid = -1;

struct CardSettings {
    enum class Kind { Software, Pkcs11 };
    Kind kind = Kind::Software;
    std::string module;      // a path (a relative one is taken from the home) or a bare library name
    std::string tokenLabel;  // empty: the first token in any slot
    std::string keyLabel;    // empty: any label
    std::string keyId = {};  // KeyId=, hex of the key's CKA_ID, as bytes; empty: any ID
};

// "config/card.ini" below `homeDir` (HomeDir of the settings).
std::string CardSettingsPath(std::string_view homeDir);

// Reads the card settings of the home into `card`. Returns 0 (also when there is no file: the
// software card), or kCardSettingsInvalid with the reason in `error` (`card` then holds what was read).
int ReadCardSettings(std::string_view homeDir, CardSettings& card, std::string& error);

// Writes `card` as the home's card settings, replacing the file. Returns 0 or the platform's error.
int WriteCardSettings(std::string_view homeDir, const CardSettings& card);

// The secret-store name of a token's security officer PIN, kept where a demo home made the token, so
// that its owner can unlock a locked user PIN; the station itself never presents it.
inline constexpr std::string_view kCardSoPinSecret = "CardSoPin";

}  // namespace settings
