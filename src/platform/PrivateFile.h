#pragma once
// Files only their owner may read, for what must not be readable by others on the machine (the
// software card's key, even though its key is encrypted with the PIN).
#include <string>
#include <string_view>

namespace platform {

// Writes `data` to a temporary file beside `path` created readable and writable by the owner only
// (mode 0600), flushes it and renames it over `path`. Returns 0 or the error.
int WritePrivateFileAtomically(std::string_view path, std::string_view data);

// Reads a file that only its owner, the running user, may reach: EPERM, with nothing read, when its
// group or others have any access to it or another user owns it; else 0 or the error. The check and the read
// are made on the same open file.
int ReadPrivateFile(std::string_view path, std::string& out);

// Reads a file that only its owner may change (one others may read, like a certificate): EPERM, with
// nothing read, when its group or others may write it (on Windows: when its DACL lets anyone but its
// owner, SYSTEM or the Administrators write it, append to it, or change its DACL or owner); else 0 or
// the error.
int ReadOwnerWrittenFile(std::string_view path, std::string& out);

}  // namespace platform
