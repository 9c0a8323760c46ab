/*
 * Makes and checks ECDSA or other public-key signatures over SHA-256 through OpenSSL, and converts
 * signatures to and from the base64 text they travel in. A signer passes the output of SignSha256
 * to SignatureText; a checker undoes the text with Base64Decode and gives the bytes to VerifyKey.
 * VerifyKey keeps a certificate's parsed key between checks, so Load has to succeed before Verify
 * can. Failures come back as a code or an empty optional, and the OpenSSL steps also put a reason
 * in `why`.
 */
#include "transport/Signature.h"

#include <openssl/err.h>

#include "transport/OpenSsl.h"

namespace transport {
namespace {

bool InAlphabet(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    // Three bytes, or a last part of three, become four characters: 70 bytes give 72 / 3 * 4 = 96,
    // plus 1 for the NUL, which the resize below removes.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');  // EVP_EncodeBlock adds a NUL
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// `length` is the room on entry and the size on return. A 71-byte signature needs 96 characters:
// with room for 64 the result is -1, `length` becomes 96 and `text` is left as it was.
int SignatureText(std::string_view raw, std::string& text, std::size_t& length) {
    std::string encoded = Base64Encode(raw);
    if (encoded.size() > length) {
        length = encoded.size();
        return -1;
    }
    text = std::move(encoded);
    length = text.size();
    return 0;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // EVP_DecodeBlock trims blanks at both ends and keeps the bytes padding stands for, so the strict
    // form a signature field needs is checked here first: whole quanta, the alphabet only, and at most
    // two '=' at the very end.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    // An '=' before the counted padding is outside the alphabet, so "A=BC" and "====" are both
    // refused here.
    for (std::size_t i = 0; i + pad < text.size(); ++i) {
        if (!InAlphabet(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    if (text.empty()) return std::string();
    std::string out(text.size() / 4 * 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // The decoder counts full triples: "TQ==" gives 3 bytes, and taking off pad = 2 leaves the
    // single byte "M".
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return std::nullopt;
    out.resize(out.size() - pad);
    return out;
}

std::optional<std::string> SignSha256(EVP_PKEY* key, std::string_view data, std::string& why) {
    ossl::MdCtx ctx(EVP_MD_CTX_new());
    std::size_t length = 0;
    // The last call has no buffer and asks for an upper bound on the size; the signature itself is
    // made by the second EVP_DigestSignFinal.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSignUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestSignFinal(ctx.get(), nullptr, &length) != 1) {
        why = ossl::ErrorText("cannot start the signature");
        return std::nullopt;
    }
    std::string signature(length, '\0');
    if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length) != 1) {
        why = ossl::ErrorText("cannot finish the signature");
        return std::nullopt;
    }
    signature.resize(length);  // a DER ECDSA signature is often shorter than the bound asked first
    return signature;
}

struct VerifyKey::Key {
    // The bytes the key was loaded from, kept so that LoadedFrom can tell whether a new Load is
    // needed.
    std::string certificate;
    ossl::Pkey key;
};

// Defaulted here, after Key is complete, because destroying the owned Key needs its full
// definition.
VerifyKey::VerifyKey() = default;
VerifyKey::~VerifyKey() = default;
VerifyKey::VerifyKey(VerifyKey&&) noexcept = default;
VerifyKey& VerifyKey::operator=(VerifyKey&&) noexcept = default;

bool VerifyKey::Loaded() const {
    return key_ != nullptr;
}

bool VerifyKey::LoadedFrom(std::string_view certificate) const {
    // Compares bytes, so the same certificate in another encoding counts as a different one.
    return key_ && key_->certificate == certificate;
}

int VerifyKey::Load(std::string_view certificate, std::string& why) {
    // Dropped first, so a failed Load leaves no key behind and Loaded() turns false.
    key_.reset();
    ossl::Cert cert = ossl::ParseCertificate(certificate);
    if (!cert) {
        why = ossl::ErrorText("not an X.509 certificate");
        return kVerifyBadCertificate;
    }
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    // The pointer is borrowed from `cert`, which is freed on return. The extra reference keeps the
    // key alive and is then owned by key_.
    if (!key || EVP_PKEY_up_ref(key) != 1) {
        why = ossl::ErrorText("the certificate holds no usable public key");
        return kVerifyBadCertificate;
    }
    key_ = std::make_unique<Key>(Key{std::string(certificate), ossl::Pkey(key)});
    return kVerifyOk;
}

int VerifyKey::Verify(std::string_view data, std::string_view derSignature, std::string& why) const {
    ossl::MdCtx ctx(EVP_MD_CTX_new());
    // Calling this with nothing loaded also ends here, as kVerifyBadCertificate and not as a
    // mismatch.
    if (!key_ || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_->key.get()) != 1) {
        why = ossl::ErrorText("the certificate's public key cannot verify");
        return kVerifyBadCertificate;
    }
    int r = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(derSignature.data()),
                             derSignature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                             data.size());
    if (r != 1) {
        // 0: a well-formed signature of other bytes or another key; below 0: not a DER signature at all
        std::string detail = ossl::ErrorText("");
        why = "signature does not match data and certificate";
        if (!detail.empty()) why += " (" + detail + ")";
        return kVerifyMismatch;
    }
    return kVerifyOk;
}

// Parses the certificate on each call; for many signatures under one certificate, a kept VerifyKey
// saves that work. The test below relies on kVerifyOk being zero.
int VerifyWithCertificate(std::string_view certificate, std::string_view data, std::string_view derSignature,
                          std::string& why) {
    VerifyKey key;
    if (int r = key.Load(certificate, why)) return r;
    return key.Verify(data, derSignature, why);
}

}  // namespace transport
