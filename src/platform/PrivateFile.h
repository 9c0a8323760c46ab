#pragma once
// Files only their owner may read, for what must not be readable by others on the machine (the
// software card's key, even though its key is encrypted with the PIN).
#include <string_view>

namespace platform {

// Writes `data` to a temporary file beside `path` created readable and writable by the owner only
// (mode 0600), flushes it and renames it over `path`. Returns 0 or the error.
int WritePrivateFileAtomically(std::string_view path, std::string_view data);

}  // namespace platform
