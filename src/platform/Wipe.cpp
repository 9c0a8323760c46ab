/*
 * Zeroing comes first: clear() alone would leave the bytes behind.
 */
#include "platform/Wipe.h"

#include <string.h>

namespace platform {

void Wipe(std::string& s) {
    if (!s.empty()) ::explicit_bzero(s.data(), s.size());
    s.clear();
}

}  // namespace platform
