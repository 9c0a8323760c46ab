/*
 * Wraps OpenSSL's memory BIO, error queue and certificate parsing for callers; ParseCertificate
 * reads PEM through MemoryBio and hands DER straight to d2i_X509.
 */
#include "transport/OpenSsl.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <array>

namespace transport {
namespace ossl {

Bio MemoryBio(std::string_view bytes) {
    return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string ErrorText(std::string_view fallback) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    // ERR_error_string_n cuts a long text to the array and still ends it with a NUL, so it
    // converts directly.
    return text.data();
}

Cert ParseCertificate(std::string_view bytes) {
    if (bytes.find("-----BEGIN") != std::string_view::npos) {
        Bio bio = MemoryBio(bytes);
        if (!bio) return nullptr;
        return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    }
    // d2i_X509 moves the pointer it is given past what it read, hence a local one.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return Cert(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
}

}  // namespace ossl

}  // namespace transport
