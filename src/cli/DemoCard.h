#pragma once
// The station's card of a demo home made on a SoftHSM2 token kept inside the home.
#include <string>
#include <string_view>

namespace cli {

// Makes card/softhsm/ (SoftHSM2's configuration and token directory) in `home` (ending with the
// separator), a token "station" whose user PIN is `pin` and SO PIN `soPin`, holding a P-256 key pair
// made on it and the key's certificate, which is also written to card/card.cer for the data centre;
// config/card.ini then names the token. Sets SOFTHSM2_CONF for this process. Returns the SoftHSM2
// configuration's path (for station.env), or empty with the reason in `error`.
std::string MakeSoftHsmDemoCard(const std::string& home, std::string_view pin, std::string_view soPin,
                                std::string& error);

}  // namespace cli
