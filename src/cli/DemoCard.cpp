#include "cli/DemoCard.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "settings/CardSettings.h"
#include "transport/Pkcs11Provision.h"
#include "transport/SoftwareCard.h"

namespace cli {

std::string MakeSoftHsmDemoCard(const std::string& home, std::string_view pin, std::string_view soPin,
                                std::string& error) {
    std::string module = transport::SoftHsmModulePath();
    if (module.empty()) {
        error = "SoftHSM2 is not installed (apt-get install softhsm2; scripts/setup.sh does it)";
        return {};
    }
    const platform::HomeLayout layout(home);
    std::string conf = transport::WriteSoftHsmConfig(layout.SoftHsmDir(), error);
    if (conf.empty()) return {};
    // SoftHSM2 reads the configuration that this names when it is initialised
    platform::SetEnv("SOFTHSM2_CONF", conf);
    transport::TokenRequest request{
        module, "station", "station key", "demo station", transport::TokenRequest::Key::EcP256, 3650};
    std::string certificate;
    if (transport::MakeToken(request, soPin, pin, certificate, error) != 0) {
        error = "the SoftHSM2 token: " + error;
        return {};
    }
    if (int e = platform::WriteFileAtomically(transport::CardFiles::InDirectory(layout.CardDir()).certFile,
                                              certificate)) {
        error = "card/card.cer: " + platform::ErrorText(e);
        return {};
    }
    settings::CardSettings card{settings::CardSettings::Kind::Pkcs11, module, request.tokenLabel,
                                request.keyLabel, request.keyLabel};
    if (int e = settings::WriteCardSettings(home, card)) {
        error = "config/card.ini: " + platform::ErrorText(e);
        return {};
    }
    return conf;
}

}  // namespace cli
