#pragma once
// The signature both ends of the network agree on: the signer's key (ECDSA P-256 on the software card)
// over SHA-256 of the signed bytes, the DER-encoded signature carried as one line of base64 so that it
// fits the header's 200-byte signature field.
#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace transport {

// Results of VerifyWithCertificate.
inline constexpr int kVerifyOk = 0;
inline constexpr int kVerifyBadCertificate = -1;  // the bytes hold no X.509 certificate
inline constexpr int kVerifyMismatch = -2;        // the signature does not belong to data and key

// Standard base64 with '=' padding and no line breaks.
std::string Base64Encode(std::string_view bytes);

// The signature field's text of a raw DER signature, as both cards' SpcEncodePEM give it: its base64
// into `text` when it fits `length` bytes (0), else -1 with `length` set to the size it needs.
int SignatureText(std::string_view raw, std::string& text, std::size_t& length);

// Decodes standard base64. Blanks, line ends or any other byte outside the alphabet, and padding
// anywhere but at the end, make it fail: a signature text is taken exactly as it came.
std::optional<std::string> Base64Decode(std::string_view text);

// Signs SHA-256 of `data` with `key` and returns the DER signature; nothing when OpenSSL fails
// (`why` then tells).
std::optional<std::string> SignSha256(EVP_PKEY* key, std::string_view data, std::string& why);

// The public key of an X.509 certificate, parsed once so that many signatures can be checked against
// it: parsing the certificate costs more than a P-256 verification.
class VerifyKey {
  public:
    VerifyKey();
    ~VerifyKey();
    VerifyKey(VerifyKey&&) noexcept;
    VerifyKey& operator=(VerifyKey&&) noexcept;

    // Takes the key of a certificate given as PEM or DER bytes. Returns kVerifyOk, or
    // kVerifyBadCertificate (`why` tells; the key is then empty).
    int Load(std::string_view certificate, std::string& why);
    bool Loaded() const;
    // True when the key was loaded from exactly these bytes.
    bool LoadedFrom(std::string_view certificate) const;
    // Checks a DER signature over `data`. kVerifyOk, kVerifyMismatch, or kVerifyBadCertificate when no
    // key is loaded or it cannot verify; `why` tells on failure.
    int Verify(std::string_view data, std::string_view derSignature, std::string& why) const;

  private:
    struct Key;
    std::unique_ptr<Key> key_;
};

// Checks a DER signature over `data` against the public key of an X.509 certificate given as PEM or
// DER bytes. Returns kVerifyOk, kVerifyBadCertificate or kVerifyMismatch; `why` tells on failure.
int VerifyWithCertificate(std::string_view certificate, std::string_view data, std::string_view derSignature,
                          std::string& why);

}  // namespace transport
