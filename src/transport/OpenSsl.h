#pragma once
// Owning handles for the OpenSSL objects the transport and the card use, so every path out of a
// function gives them back.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace transport::ossl {

struct BioFree {
    void operator()(BIO* p) const { BIO_free_all(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

using Bio = std::unique_ptr<BIO, BioFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// A read-only memory BIO over bytes that outlive it; null when OpenSSL is out of memory.
Bio MemoryBio(std::string_view bytes);

// An X.509 certificate from PEM bytes (when they hold a PEM header) or DER bytes; null when they hold
// none.
Cert ParseCertificate(std::string_view bytes);

// The text of the oldest error OpenSSL queued on this thread, or `fallback` when there is none.
// Empties the queue, so a later call does not report an old error.
std::string ErrorText(std::string_view fallback);

}  // namespace transport::ossl
