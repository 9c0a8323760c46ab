#pragma once
// What a card's PKCS#11 module needs from the environment of the process that signs: SoftHSM2 finds
// its tokens only through SOFTHSM2_CONF. A service gets none of a shell's environment, so a monitor
// compares this with the environment file the service is started with.
#include <string>
#include <string_view>
#include <vector>

#include "settings/CardSettings.h"

namespace settings {

// The variables `card`'s module reads that have no working default: none for the software card.
std::vector<std::string> CardEnvironmentNeeds(const CardSettings& card);

// The names an environment file sets, in systemd's EnvironmentFile form (VARIABLE=value lines; blank
// lines and lines starting with '#' or ';' are none), each once, in order.
std::vector<std::string> EnvironmentFileNames(std::string_view text);

}  // namespace settings
