/*
 * Plays the card with OpenSSL on a key file. SpcInitEnvEx loads the sealed key into sealed_,
 * SpcVerifyPIN turns that into key_, and SpcSignData signs with key_; a step taken before the one
 * it needs has succeeded gets an error code, so the order is open, PIN, sign. SpcClearEnv undoes
 * both steps. CreateSoftwareCard makes the key and certificate files beforehand and shares SealKey
 * with the PIN check, which uses it to raise the rounds of an old key file.
 */
#include "transport/SoftwareCard.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdint>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFile.h"
#include "platform/StringFormat.h"
#include "transport/Signature.h"
#include "transport/Transport.h"

namespace transport {
namespace {

struct Pkcs8InfoFree {
    void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};
struct BignumFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};

// OpenSSL reports this curve under the name "prime256v1" even for a key generated as "P-256", so
// the comparison must use that spelling. A key that is not EC fails at the first test, before its
// group is asked for.
bool IsP256(EVP_PKEY* key) {
    std::array<char, 64> group{};
    std::size_t len = 0;
    return EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_group_name(key, group.data(), group.size(), &len) == 1 &&
           std::string_view(group.data(), len) == "prime256v1";
}

// The bytes stay the BIO's own, so they are copied out before it is freed. An empty BIO gives an
// empty string.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

// The key sealed with `pin` as an "ENCRYPTED PRIVATE KEY" PEM: PBES2, PBKDF2-HMAC-SHA256 with
// `iterations`, AES-256-CBC. Empty when OpenSSL fails.
std::string SealKey(EVP_PKEY* key, std::string_view pin, int iterations) {
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8InfoFree> info(EVP_PKEY2PKCS8(key));
    std::string pass(pin);
    // The -1 selects PBES2 with the cipher given, and the null salt of length 0 makes OpenSSL draw
    // a random one, so sealing the same key twice gives different files. A failed conversion to
    // PKCS#8 leaves `sealed` null and is caught below with the other failures.
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sealed(
        info ? PKCS8_encrypt_ex(-1, EVP_aes_256_cbc(), pass.data(), static_cast<int>(pass.size()), nullptr, 0,
                                iterations, info.get(), nullptr, nullptr)
             : nullptr,
        &X509_SIG_free);
    // Wiped before the first return, so the copy of the PIN does not linger on a failure either.
    OPENSSL_cleanse(pass.data(), pass.size());
    ossl::Bio pem(BIO_new(BIO_s_mem()));
    if (!sealed || !pem || PEM_write_bio_PKCS8(pem.get(), sealed.get()) != 1) return {};
    return BioText(pem.get());
}

// The certificate is passed as both issuer and subject because it signs itself. Its public key
// must be set already: the value "hash" for the key identifier is computed from it.
bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext put a copy into the certificate, so this one is freed whether or not that
    // worked.
    X509_EXTENSION_free(ext);
    return ok;
}

// The self-signed certificate of the card's key.
ossl::Cert MakeCertificate(EVP_PKEY* key, std::string_view subject, std::time_t now, int validDays) {
    ossl::Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 v3, the version that may carry the extensions
    // added below.
    if (!cert || X509_set_version(cert.get(), 2) != 1) return nullptr;
    // At most 127 random bits keep the serial positive and within 16 bytes, with no extra sign
    // byte in DER.
    std::unique_ptr<BIGNUM, BignumFree> serial(BN_new());
    if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        return nullptr;
    // Both ends are offsets from the same `now`, so the span is validDays whole days however long
    // the key took to make.
    if (!X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, 0, &now) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert.get()), validDays, 0, &now))
        return nullptr;
    // This points into the certificate: the entry added below changes the subject in place, and
    // nothing here is to be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    // A length of -1 makes OpenSSL look for the closing NUL, which a string_view need not have,
    // hence the copy. The issuer is copied from the name after the CN is in it; the other way
    // round it would stay empty.
    std::string cn(subject);
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), name) != 1 || X509_set_pubkey(cert.get(), key) != 1)
        return nullptr;
    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation") ||
        !AddExtension(cert.get(), NID_subject_key_identifier, "hash"))
        return nullptr;
    // Comes last because the signature covers all the fields and extensions set above. Success is
    // the signature's size, not 1, hence the test for a positive value.
    if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) return nullptr;
    return cert;
}

}  // namespace

// Follows the nested algorithm parameters: the outer one must be PBES2, its key derivation PBKDF2,
// and that one's parameters hold the count. They lie outside the encrypted part, so no PIN is
// needed.
int SealedKeyIterations(const X509_SIG* sealed) {
    const X509_ALGOR* algorithm = nullptr;
    X509_SIG_get0(sealed, &algorithm, nullptr);
    if (!algorithm || OBJ_obj2nid(algorithm->algorithm) != NID_pbes2) return -1;
    std::unique_ptr<PBE2PARAM, decltype(&PBE2PARAM_free)> pbe2(
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter)),
        &PBE2PARAM_free);
    if (!pbe2 || OBJ_obj2nid(pbe2->keyfunc->algorithm) != NID_id_pbkdf2) return -1;
    std::unique_ptr<PBKDF2PARAM, decltype(&PBKDF2PARAM_free)> kdf(
        static_cast<PBKDF2PARAM*>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)),
        &PBKDF2PARAM_free);
    long iterations = kdf ? ASN1_INTEGER_get(kdf->iter) : -1;
    // Zero, a negative count or one too large for an int gives -1 rather than a truncated number.
    return iterations > 0 && iterations <= INT32_MAX ? static_cast<int>(iterations) : -1;
}

// An empty `dir` gets no separator, so the names stay relative to the working directory: "" gives
// "card.key", not a file in the root.
CardFiles CardFiles::InDirectory(std::string_view dir) {
    std::string d(dir);
    if (!d.empty() && d.back() != platform::kPathSep) d += platform::kPathSep;
    return {d + "card.key", d + "card.cer"};
}

SoftwareCard::SoftwareCard(CardFiles files) : files_(std::move(files)) {}

SoftwareCard::~SoftwareCard() = default;

int SoftwareCard::SpcInitEnvEx() {
    // Opening again forgets the key opened before, even when the read below fails, so the PIN must
    // be verified anew.
    SpcClearEnv();
    std::string pem;
    if (platform::ReadWholeFile(files_.keyFile, pem) != 0) return kSpcNoCard;
    ossl::Bio bio = ossl::MemoryBio(pem);
    // only "ENCRYPTED PRIVATE KEY": a key anyone could use without the PIN is no card
    sealed_.reset(bio ? PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // Keeps a parse error out of the thread's OpenSSL queue, where a later error text could pick
    // it up.
    ERR_clear_error();
    return sealed_ ? kSpcOk : kSpcBadCardFile;
}

int SoftwareCard::SpcVerifyPIN(std::string_view pin) {
    if (!sealed_) return kSpcNotOpen;
    // Dropped before the check, so a wrong PIN after a right one leaves the card unable to sign.
    key_.reset();
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8InfoFree> info(
        PKCS8_decrypt(sealed_.get(), pin.data(), static_cast<int>(pin.size())));
    ERR_clear_error();
    // A decryption that fails for another reason, such as damaged ciphertext, ends here too and
    // reads as a wrong PIN.
    if (!info) return kSpcPinIncorrect;
    ossl::Pkey key(EVP_PKCS82PKEY(info.get()));
    ERR_clear_error();
    if (!key || !IsP256(key.get())) return kSpcBadCardFile;
    // sealed again now that the PIN is at hand; a failure leaves the old file, which still opens
    if (SealedKeyIterations(sealed_.get()) <= kLegacyKeyFileIterations) {
        // SealedKeyIterations' -1 also passes the test above, so a key sealed some other way than
        // PBES2 with PBKDF2 is converted too once it has opened. The outcome is logged but does
        // not change the result of the PIN check.
        std::string pem = SealKey(key.get(), pin, kKeyFileIterations);
        int e = pem.empty() ? -1 : platform::WritePrivateFileAtomically(files_.keyFile, pem);
        if (e == 0)
            HVLog(kExpLogModule, "卡文件%s已重新加密(PBKDF2 %d次)", files_.keyFile.c_str(),
                  kKeyFileIterations);
        else
            HVLog(kExpLogModule, "ERR: 卡文件%s未能重新加密(%s)，仍用原文件", files_.keyFile.c_str(),
                  e < 0 ? "OpenSSL" : platform::ErrorText(e).c_str());
    }
    // Set after the curve check, so a key_ that is present is always P-256.
    key_ = std::move(key);
    return kSpcOk;
}

// `rawLength` is the room on entry and the signature's size on success; on failure neither output
// is touched. A DER signature varies in length: two integers of up to 33 bytes with 2 bytes of
// header each, plus 2 for the sequence, make at most 72, so callers should leave room for that.
int SoftwareCard::SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) {
    if (!key_) return kSpcPinNotVerified;
    std::string why;
    std::optional<std::string> signature = SignSha256(key_.get(), data, why);
    if (!signature) return kSpcSignFailed;
    if (signature->size() > rawLength) return kSpcBufferTooSmall;
    raw = std::move(*signature);
    rawLength = raw.size();
    return kSpcOk;
}

int SoftwareCard::SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) {
    return SignatureText(raw, text, length) == 0 ? kSpcOk : kSpcBufferTooSmall;
}

std::string SoftwareCard::SpcGetErrMsg(int code) const {
    switch (code) {
        case kSpcOk:
            return "成功";
        case kSpcNoCard:
            return "读取卡文件失败";
        case kSpcBadCardFile:
            return "卡文件格式错误";
        case kSpcNotOpen:
            return "卡环境未初始化";
        case kSpcPinIncorrect:
            return "卡口令错误";
        case kSpcPinNotVerified:
            return "卡口令未验证";
        case kSpcSignFailed:
            return "签名运算失败";
        case kSpcBufferTooSmall:
            return "缓冲区长度不足";
        default:
            return Format("未知错误[%d]", code);
    }
}

// Back to the state before SpcInitEnvEx: the PIN check then answers kSpcNotOpen and signing
// kSpcPinNotVerified.
void SoftwareCard::SpcClearEnv() {
    key_.reset();
    sealed_.reset();
}

int CreateSoftwareCard(const CardFiles& files, std::string_view pin, std::string_view subject,
                       const platform::Clock& clock, int validDays, std::string& error, int iterations) {
    // Counted in bytes: 20 are accepted, 21 refused.
    if (pin.empty() || pin.size() > kMaxPinLength) {
        error = Format("the PIN must be 1 to %zu characters", kMaxPinLength);
        return -1;
    }
    if (subject.empty()) {
        error = "the certificate needs a subject name";
        return -1;
    }
    ossl::Pkey key(EVP_EC_gen("P-256"));
    if (!key) {
        error = ossl::ErrorText("cannot make a P-256 key");
        return -1;
    }
    std::string keyPem = SealKey(key.get(), pin, iterations);
    if (keyPem.empty()) {
        error = ossl::ErrorText("cannot seal the key with the PIN");
        return -1;
    }
    // From here both PEM texts are completed in memory before a file is touched, so an OpenSSL
    // failure leaves an existing card as it was.
    ossl::Cert cert = MakeCertificate(key.get(), subject, clock.Now(), validDays);
    ossl::Bio certPem(BIO_new(BIO_s_mem()));
    if (!cert || !certPem || PEM_write_bio_X509(certPem.get(), cert.get()) != 1) {
        error = ossl::ErrorText("cannot make the certificate");
        return -1;
    }
    if (int e = platform::WritePrivateFileAtomically(files.keyFile, keyPem)) {
        error = "cannot write " + files.keyFile + ": " + platform::ErrorText(e);
        return -1;
    }
    if (int e = platform::WriteFileAtomically(files.certFile, BioText(certPem.get()))) {
        error = "cannot write " + files.certFile + ": " + platform::ErrorText(e);
        return -1;
    }
    return 0;
}

std::string CertificateFingerprint(std::string_view certificate) {
    ossl::Cert cert = ossl::ParseCertificate(certificate);
    if (!cert) {
        ERR_clear_error();
        return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int n = 0;
    if (X509_digest(cert.get(), EVP_sha256(), md.data(), &n) != 1) return {};
    std::string out;
    // The colon goes in front of each byte but the first: AB 05 becomes "AB:05", and the 32 bytes
    // of SHA-256 make 95 characters.
    for (unsigned int i = 0; i < n; ++i) out += Format(i ? ":%02X" : "%02X", md[i]);
    return out;
}

}  // namespace transport
