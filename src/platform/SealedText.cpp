#include "platform/SealedText.h"

#include <cerrno>

namespace platform {

bool SealsText() {
    return false;
}

int SealText(std::string_view plain, std::string& sealed) {
    sealed.assign(plain);
    return 0;
}

int OpenSealedText(std::string_view text, std::string& plain, bool& wasSealed) {
    plain.clear();
    wasSealed = text.substr(0, kSealedMarker.size()) == kSealedMarker;
    // sealed on Windows: nothing here can open it
    if (wasSealed) return EACCES;
    plain.assign(text);
    return 0;
}

}  // namespace platform
