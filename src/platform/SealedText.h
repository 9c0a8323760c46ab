#pragma once
// Text at rest that the platform can seal for the account that wrote it (the secret store). Windows
// has DPAPI: sealed text opens only for the same account (the service's) on the same machine, so a
// copy of the file or a backup of it gives nobody the secrets. Elsewhere nothing seals: the file's
// owner-only mode is the protection, and the text stays as it is.
#include <string>
#include <string_view>

namespace platform {

// Whether SealText really seals here (Windows) or hands the text back as it is.
bool SealsText();

// `plain` sealed for the running account, in a text form that starts with a marker line, or `plain`
// itself where nothing seals. Returns 0 or the error number (the platform refused to seal).
int SealText(std::string_view plain, std::string& sealed);

// Opens what SealText made. Text without the marker (a store written before sealing, or on a platform
// that does not seal) is plain and comes back as it is, with `wasSealed` false. Returns 0, EINVAL (the
// marker is there but the rest is not sealed text) or EACCES (it is sealed for another account or
// machine, or damaged); `plain` is empty then.
int OpenSealedText(std::string_view text, std::string& plain, bool& wasSealed);

// The first line of sealed text.
inline constexpr std::string_view kSealedMarker = "#sealed=dpapi\r\n";

}  // namespace platform
