/*
 * SecureZeroMemory runs before clear(), after which size() would be 0.
 */
#include "platform/WinApi.h"
#include "platform/Wipe.h"

namespace platform {

void Wipe(std::string& s) {
    if (!s.empty()) ::SecureZeroMemory(s.data(), s.size());
    s.clear();
}

}  // namespace platform
