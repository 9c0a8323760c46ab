#include "transport/Signature.h"

#include <openssl/err.h>

#include "transport/OpenSsl.h"

namespace transport {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            int s = Sextet(c);
            if (s < 0) {
                if (!(last && c == '=' && k >= 4 - pad)) return std::nullopt;
                s = 0;
            }
            v = v << 6 | static_cast<unsigned>(s);
        }
        out += static_cast<char>(v >> 16);
        if (!last || pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (!last || pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

std::optional<std::string> SignSha256(EVP_PKEY* key, std::string_view data, std::string& why) {
    ossl::MdCtx ctx(EVP_MD_CTX_new());
    std::size_t length = 0;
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
    std::string certificate;
    ossl::Pkey key;
};

VerifyKey::VerifyKey() = default;
VerifyKey::~VerifyKey() = default;
VerifyKey::VerifyKey(VerifyKey&&) noexcept = default;
VerifyKey& VerifyKey::operator=(VerifyKey&&) noexcept = default;

bool VerifyKey::Loaded() const {
    return key_ != nullptr;
}

bool VerifyKey::LoadedFrom(std::string_view certificate) const {
    return key_ && key_->certificate == certificate;
}

int VerifyKey::Load(std::string_view certificate, std::string& why) {
    key_.reset();
    ossl::Cert cert = ossl::ParseCertificate(certificate);
    if (!cert) {
        why = ossl::ErrorText("not an X.509 certificate");
        return kVerifyBadCertificate;
    }
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    if (!key || EVP_PKEY_up_ref(key) != 1) {
        why = ossl::ErrorText("the certificate holds no usable public key");
        return kVerifyBadCertificate;
    }
    key_ = std::make_unique<Key>(Key{std::string(certificate), ossl::Pkey(key)});
    return kVerifyOk;
}

int VerifyKey::Verify(std::string_view data, std::string_view derSignature, std::string& why) const {
    ossl::MdCtx ctx(EVP_MD_CTX_new());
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

int VerifyWithCertificate(std::string_view certificate, std::string_view data, std::string_view derSignature,
                          std::string& why) {
    VerifyKey key;
    if (int r = key.Load(certificate, why)) return r;
    return key.Verify(data, derSignature, why);
}

}  // namespace transport
