// DPAPI sealing: CryptProtectData in the scope of the running account (for the service, its service
// account), without any prompt; the sealed blob is kept as base64 after the marker line.
#include <cerrno>

#include "platform/SealedText.h"
#include "platform/WinApi.h"
// after <windows.h>, which it needs
#include <wincrypt.h>

namespace platform {
namespace {

// What DPAPI hands back is ours to release, wiped first when it held plain text.
struct LocalBlob {
    DATA_BLOB blob{};
    bool secret = false;
    LocalBlob() = default;
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;
    ~LocalBlob() {
        if (!blob.pbData) return;
        if (secret) ::SecureZeroMemory(blob.pbData, blob.cbData);
        ::LocalFree(blob.pbData);
    }
};

DATA_BLOB In(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

bool SealsText() {
    return true;
}

int SealText(std::string_view plain, std::string& sealed) {
    sealed.clear();
    DATA_BLOB in = In(plain);
    LocalBlob out;
    if (!::CryptProtectData(&in, L"station secrets", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out.blob))
        return win::LastErrno();
    DWORD length = 0;
    if (!::CryptBinaryToStringA(out.blob.pbData, out.blob.cbData, CRYPT_STRING_BASE64, nullptr, &length))
        return win::LastErrno();
    std::string text(length, '\0');
    if (!::CryptBinaryToStringA(out.blob.pbData, out.blob.cbData, CRYPT_STRING_BASE64, text.data(), &length))
        return win::LastErrno();
    text.resize(length);
    sealed = std::string(kSealedMarker) + text;
    return 0;
}

int OpenSealedText(std::string_view text, std::string& plain, bool& wasSealed) {
    plain.clear();
    wasSealed = text.substr(0, kSealedMarker.size()) == kSealedMarker;
    if (!wasSealed) {
        plain.assign(text);
        return 0;
    }
    std::string_view base64 = text.substr(kSealedMarker.size());
    DWORD length = 0;
    if (base64.empty() || !::CryptStringToBinaryA(base64.data(), static_cast<DWORD>(base64.size()),
                                                  CRYPT_STRING_BASE64, nullptr, &length, nullptr, nullptr))
        return EINVAL;
    std::string blob(length, '\0');
    if (!::CryptStringToBinaryA(base64.data(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64,
                                reinterpret_cast<BYTE*>(blob.data()), &length, nullptr, nullptr))
        return EINVAL;
    blob.resize(length);
    DATA_BLOB in = In(blob);
    LocalBlob out;
    out.secret = true;
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
        return EACCES;
    plain.assign(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
    return 0;
}

}  // namespace platform
