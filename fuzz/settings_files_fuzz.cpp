// The small settings files of a home, each as a damaged or hand-edited file: config/card.ini,
// config/port.ini and the secret store config/secret.ini (owner-only, as the store demands). The
// first byte picks the file, the rest is its content. What reads cleanly, with values a profile gives
// back as written, must write back and read again the same; a secret stored must read back and leave
// the other secret as it was; the sender ID is never longer than its 18 bytes.
#include <sys/stat.h>

#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "log/HVLog.h"
#include "platform/SealedText.h"
#include "settings/CardSettings.h"
#include "settings/PortFile.h"
#include "settings/SecretStore.h"

namespace {

constexpr const char* kName = "settings_files";

void CardFile(const fuzz::FuzzHome& home, std::string_view text) {
    home.Write("config/card.ini", text);
    settings::CardSettings card;
    std::string error;
    if (settings::ReadCardSettings(home.Path(), card, error) != 0) {
        if (error.empty()) fuzz::Broken(kName, "card.ini refused without a reason");
        return;
    }
    if (!fuzz::RoundTrips(card.module) || !fuzz::RoundTrips(card.tokenLabel) ||
        !fuzz::RoundTrips(card.keyLabel))
        return;
    if (settings::WriteCardSettings(home.Path(), card) != 0) return;
    settings::CardSettings again;
    if (settings::ReadCardSettings(home.Path(), again, error) != 0 || again.kind != card.kind ||
        again.module != card.module || again.tokenLabel != card.tokenLabel || again.keyLabel != card.keyLabel)
        fuzz::Broken(kName, "card.ini written does not read back as it was read");
}

void PortFile(const fuzz::FuzzHome& home, std::string_view text) {
    home.Write("config/port.ini", text);
    std::string sendId;
    if (settings::ReadPortFile(home.Path(), sendId) != 0) fuzz::Broken(kName, "port.ini written is missing");
    if (sendId.size() > 18 || sendId.find('\0') != std::string::npos)
        fuzz::Broken(kName, "a sender ID longer than 18 bytes or holding a NUL");
    if (settings::PadSenderId(text).size() != 18) fuzz::Broken(kName, "a padded sender ID is not 18 bytes");
}

void SecretFile(const fuzz::FuzzHome& home, std::string_view text) {
    home.Write("config/secret.ini", text);
    const std::string path = settings::SecretStore::PathForHome(home.Path());
    ::chmod(path.c_str(), 0600);
    settings::SecretStore store(path, "exp");
    std::string pin, password;
    int pinRead = store.Get(settings::kPinSecret, pin);
    int passwordRead = store.Get(settings::kSecurePasswordSecret, password);
    // sealed text opens only where it was sealed (Windows, the same account): here it is refused
    const bool sealed = text.substr(0, platform::kSealedMarker.size()) == platform::kSealedMarker;
    if (sealed) {
        if (pinRead != settings::kSecretStoreUnreadable || store.Put(settings::kPinSecret, "1") == 0)
            fuzz::Broken(kName, "a store sealed elsewhere was read or written over");
        return;
    }
    if (pinRead < 0 || passwordRead < 0) fuzz::Broken(kName, "an owner-only store could not be read");
    if (store.Put(settings::kPinSecret, "482913") != 0) return;
    std::string pinAfter, passwordAfter;
    if (store.Get(settings::kPinSecret, pinAfter) != 0 || pinAfter != "482913")
        fuzz::Broken(kName, "the secret stored does not read back");
    if (store.Get(settings::kSecurePasswordSecret, passwordAfter) != passwordRead ||
        passwordAfter != password)
        fuzz::Broken(kName, "storing one secret changed another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;
    static const bool silenced = [] {
        logs::HVLogConfigure(home.Dir(), home.Clock());  // the day log in the fuzz home, never the cwd
        home.SilenceDayLog("exp");
        return true;
    }();
    (void)silenced;
    if (size == 0) return 0;
    std::string_view text = fuzz::AsText(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            CardFile(home, text);
            break;
        case 1:
            PortFile(home, text);
            break;
        default:
            SecretFile(home, text);
            break;
    }
    return 0;
}
