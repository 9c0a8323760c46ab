/*
 * Sets up tokens through a PKCS#11 module: initialises a blank one, generates a key pair on it,
 * and for an EC key builds and signs a certificate with OpenSSL and stores it there. MakeToken and
 * AddKeyToToken each load the module for their own call, log in as the user and hand the session
 * to PutKeyPair, which reads the public key back from the token to certify it. The first failing
 * step ends the call with -1 and its reason in `error`; what earlier steps put on the token is not
 * undone. The two SoftHSM helpers stand apart: the configuration must be written, and named in
 * SOFTHSM2_CONF, before a module is loaded.
 */
#include "transport/Pkcs11Provision.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "transport/OpenSsl.h"
#include "transport/Pkcs11Module.h"

namespace transport {
namespace {

// Goes to the token as CKA_EC_PARAMS and must name the same curve as the group name in
// EcPublicKey, or the point read back would not fit. It holds no zero byte, so the view built from
// the literal spans all of it.
constexpr std::string_view kP256Oid = "\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07";

// A copy of a PIN for the module's writable parameter, wiped when it goes.
class PinCopy {
  public:
    // Cryptoki takes PINs through non-const pointers, which a string_view cannot give; hence the
    // copy.
    explicit PinCopy(std::string_view pin) : text_(pin) {}
    // OPENSSL_cleanse rather than memset, since a compiler may drop a plain write to memory that
    // is about to be freed.
    ~PinCopy() { OPENSSL_cleanse(text_.data(), text_.size()); }
    CK_UTF8CHAR* Data() { return reinterpret_cast<CK_UTF8CHAR*>(text_.data()); }
    CK_ULONG Size() const { return static_cast<CK_ULONG>(text_.size()); }

  private:
    std::string text_;
};

// Logs out and closes the session on every way out of a function. It only refers to the module, so
// it must be declared after the Pkcs11Module: locals are destroyed in reverse order, and the
// session has to close before the module is finalised.
struct Session {
    const Pkcs11Module& module;
    CK_SESSION_HANDLE handle = CK_INVALID_HANDLE;
    ~Session() {
        if (handle != CK_INVALID_HANDLE) {
            module->C_Logout(handle);
            module->C_CloseSession(handle);
        }
    }
};

// Returns -1 so that a caller can set the reason and leave in one statement. `text` is taken by
// value, so module.Error() is copied before the module that holds it is destroyed.
int Failed(std::string& error, std::string text) {
    error = std::move(text);
    return -1;
}

// The public key of the token's EC key pair as OpenSSL's, from CKA_EC_POINT (a DER OCTET STRING
// around the uncompressed point, or the bare point as some modules give it).
ossl::Pkey EcPublicKey(std::string point) {
    // The wrapped form of a P-256 point is 67 bytes: tag 0x04, length 0x41 (65), then the 65-byte
    // point, and 65 == 67 - 2, so two bytes are cut off. The first byte alone cannot decide,
    // because an uncompressed point begins with 0x04 too. The cast keeps a length byte above 0x7F
    // from turning negative.
    if (point.size() > 2 && point[0] == 0x04 && static_cast<unsigned char>(point[1]) == point.size() - 2)
        point = point.substr(2);
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(),
                                                                          &OSSL_PARAM_BLD_free);
    // The builder keeps a pointer to the octets rather than a copy, so `point` must stay unchanged
    // until OSSL_PARAM_BLD_to_param has run.
    if (!build ||
        OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) !=
            1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                   &OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    // Bytes that are no point of the curve fail here, which gives nullptr.
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return ossl::Pkey(key);
}

// A certificate for `subjectKey`, issued by a key made for this one certificate and then forgotten.
ossl::Cert IssueCertificate(EVP_PKEY* subjectKey, std::string_view subject, int validDays) {
    // Destroyed on return, so no second certificate can be signed by the same issuer key.
    ossl::Pkey issuerKey(EVP_EC_gen("P-256"));
    ossl::Cert cert(X509_new());
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
    // Version 2 is X.509 v3 (the field counts from 0), which the extensions below need. A serial
    // number of at most 127 bits leaves the top bit of its 16 bytes clear, so its DER form needs
    // no extra zero byte in front.
    if (!issuerKey || !cert || !serial || X509_set_version(cert.get(), 2) != 1 ||
        BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        return nullptr;
    std::time_t now = std::time(nullptr);
    std::string cn(subject);
    // This name belongs to the certificate and is filled in place; the issuer's is a separate
    // object that X509_set_issuer_name copies, so it is freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> issuer(X509_NAME_new(), &X509_NAME_free);
    // Both times count from the same `now`, so the validity is exactly `validDays` days. The -1
    // lengths make OpenSSL read up to the terminating zero, which is why the subject was copied
    // into a std::string. OpenSSL limits a common name to 1 to 64 characters; any other subject
    // ends in nullptr.
    if (!X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, 0, &now) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert.get()), validDays, 0, &now) || !issuer ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(issuer.get(), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("demo card issuer"), -1, -1,
                                   0) != 1 ||
        X509_set_issuer_name(cert.get(), issuer.get()) != 1 || X509_set_pubkey(cert.get(), subjectKey) != 1)
        return nullptr;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, nullptr, cert.get(), nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                              std::pair{NID_key_usage, "critical,digitalSignature,nonRepudiation"}}) {
        // X509_add_ext stores a copy, so the extension is freed whether it was added or not.
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        bool added = ext && X509_add_ext(cert.get(), ext, -1) == 1;
        X509_EXTENSION_free(ext);
        if (!added) return nullptr;
    }
    // Must come last: the signature covers the names, dates, key and extensions set above.
    if (X509_sign(cert.get(), issuerKey.get(), EVP_sha256()) <= 0) return nullptr;
    return cert;
}

// The first i2d_X509 call only measures, the second writes. It moves the pointer it is given past
// the end, so it gets `out` and not the string's own pointer. Empty on failure.
std::string Der(X509* cert) {
    int n = i2d_X509(cert, nullptr);
    if (n <= 0) return {};
    std::string der(static_cast<std::size_t>(n), '\0');
    auto out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(cert, &out);
    return der;
}

// With a null `out`, OpenSSL allocates the buffer itself, and OPENSSL_free releases it after the
// copy. Empty on failure.
std::string NameDer(X509_NAME* name) {
    unsigned char* out = nullptr;
    int n = i2d_X509_NAME(name, &out);
    std::string der = n > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)) : "";
    OPENSSL_free(out);
    return der;
}

// Gives the whole DER INTEGER, tag and length included, which is the form CKA_SERIAL_NUMBER takes,
// not the bare number.
std::string IntegerDer(const ASN1_INTEGER* value) {
    unsigned char* out = nullptr;
    int n = i2d_ASN1_INTEGER(value, &out);
    std::string der = n > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)) : "";
    OPENSSL_free(out);
    return der;
}

// Finds the first token not yet initialised, so a token already in use is never chosen for
// C_InitToken, which would erase it. A slot whose token information cannot be read is passed over.
std::optional<CK_SLOT_ID> FreeSlot(const Pkcs11Module& module) {
    CK_ULONG count = 0;
    if (module->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) return std::nullopt;
    std::vector<CK_SLOT_ID> slots(count);
    if (count && module->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return std::nullopt;
    // The second call may report fewer slots than the first, when a token was pulled out in
    // between; the surplus entries are cut off.
    slots.resize(count);
    for (CK_SLOT_ID slot : slots) {
        CK_TOKEN_INFO info{};
        if (module->C_GetTokenInfo(slot, &info) == CKR_OK && !(info.flags & CKF_TOKEN_INITIALIZED))
            return slot;
    }
    return std::nullopt;
}

// Makes the request's key pair on the token of the logged-in session, and for an EC key its
// certificate beside it (PEM into `certificatePem`). 0, or -1 with `error`.
int PutKeyPair(const Pkcs11Module& module, CK_SESSION_HANDLE session, const TokenRequest& request,
               std::string& certificatePem, std::string& error) {
    CK_RV rv = CKR_OK;
    CK_BBOOL yes = CK_TRUE;
    // With keyLabel "card" and no keyId, CKA_ID becomes the four bytes "card".
    std::string keyLabel = request.keyLabel, id = request.keyId.empty() ? request.keyLabel : request.keyId;
    // Adds what the keys and the certificate share: CKA_TOKEN, so that they outlast the session,
    // and the same label and ID, by which a program pairs the certificate with its private key.
    // The attributes hold pointers to these locals, which must therefore stay alive and unchanged
    // until the last Cryptoki call.
    auto labelled = [&](std::vector<CK_ATTRIBUTE> a) {
        a.push_back({CKA_TOKEN, &yes, sizeof yes});
        a.push_back({CKA_LABEL, keyLabel.data(), static_cast<CK_ULONG>(keyLabel.size())});
        a.push_back({CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())});
        return a;
    };
    std::string oid(kP256Oid);
    CK_ULONG bits = 2048;
    // 65537, most significant byte first, as PKCS#11 writes big integers.
    unsigned char exponent[] = {0x01, 0x00, 0x01};
    bool ec = request.key == TokenRequest::Key::EcP256;
    CK_MECHANISM mechanism{ec ? CKM_EC_KEY_PAIR_GEN : CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    std::vector<CK_ATTRIBUTE> publicTemplate =
        ec ? labelled({{CKA_VERIFY, &yes, sizeof yes},
                       {CKA_EC_PARAMS, oid.data(), static_cast<CK_ULONG>(oid.size())}})
           : labelled({{CKA_VERIFY, &yes, sizeof yes},
                       {CKA_MODULUS_BITS, &bits, sizeof bits},
                       {CKA_PUBLIC_EXPONENT, exponent, sizeof exponent}});
    // CKA_PRIVATE makes the key usable only after the user's login, and CKA_SENSITIVE keeps its
    // value from being read in plain text.
    std::vector<CK_ATTRIBUTE> privateTemplate = labelled(
        {{CKA_SIGN, &yes, sizeof yes}, {CKA_PRIVATE, &yes, sizeof yes}, {CKA_SENSITIVE, &yes, sizeof yes}});
    CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE, privateKey = CK_INVALID_HANDLE;
    rv = module->C_GenerateKeyPair(session, &mechanism, publicTemplate.data(),
                                   static_cast<CK_ULONG>(publicTemplate.size()), privateTemplate.data(),
                                   static_cast<CK_ULONG>(privateTemplate.size()), &publicKey, &privateKey);
    if (rv != CKR_OK) return Failed(error, "C_GenerateKeyPair: " + CkrName(rv));
    // An RSA pair gets no certificate, so `certificatePem` stays empty although the call succeeds.
    if (!ec) return 0;

    std::optional<std::string> point = ReadAttribute(module, session, publicKey, CKA_EC_POINT);
    // Each step yields null when the one before it did, so the single check of `cert` covers an
    // unreadable point, a bad key and a failed issue. The key pair is already on the token by
    // then.
    ossl::Pkey key = point ? EcPublicKey(*point) : nullptr;
    ossl::Cert cert = key ? IssueCertificate(key.get(), request.subject, request.validDays) : nullptr;
    if (!cert) return Failed(error, ossl::ErrorText("cannot make the certificate"));
    std::string der = Der(cert.get());
    std::string subjectDer = NameDer(X509_get_subject_name(cert.get()));
    // issuer and serial number let a program that looks certificates up the usual way find this one
    std::string issuerDer = NameDer(X509_get_issuer_name(cert.get()));
    std::string serialDer = IntegerDer(X509_get_serialNumber(cert.get()));
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE certType = CKC_X_509;
    std::vector<CK_ATTRIBUTE> certTemplate =
        labelled({{CKA_CLASS, &certClass, sizeof certClass},
                  {CKA_CERTIFICATE_TYPE, &certType, sizeof certType},
                  {CKA_SUBJECT, subjectDer.data(), static_cast<CK_ULONG>(subjectDer.size())},
                  {CKA_ISSUER, issuerDer.data(), static_cast<CK_ULONG>(issuerDer.size())},
                  {CKA_SERIAL_NUMBER, serialDer.data(), static_cast<CK_ULONG>(serialDer.size())},
                  {CKA_VALUE, der.data(), static_cast<CK_ULONG>(der.size())}});
    CK_OBJECT_HANDLE certObject = CK_INVALID_HANDLE;
    rv = module->C_CreateObject(session, certTemplate.data(), static_cast<CK_ULONG>(certTemplate.size()),
                                &certObject);
    if (rv != CKR_OK) return Failed(error, "C_CreateObject (certificate): " + CkrName(rv));
    ossl::Bio pem(BIO_new(BIO_s_mem()));
    if (!pem || PEM_write_bio_X509(pem.get(), cert.get()) != 1)
        return Failed(error, "cannot write the certificate");
    // `data` points into the BIO's own buffer, so it is copied out before `pem` goes.
    char* data = nullptr;
    long n = BIO_get_mem_data(pem.get(), &data);
    certificatePem.assign(data, static_cast<std::size_t>(n));
    return 0;
}

}  // namespace

int MakeToken(const TokenRequest& request, std::string_view soPin, std::string_view pin,
              std::string& certificatePem, std::string& error) {
    certificatePem.clear();
    // PKCS#11 gives a token's label a fixed field of 32 bytes. The limit counts bytes, so a UTF-8
    // label may hold fewer characters.
    if (request.tokenLabel.empty() || request.tokenLabel.size() > 32)
        return Failed(error, "the token label must be 1 to 32 bytes");
    Pkcs11Module module;
    if (module.Load(request.module) != Pkcs11Module::kLoadOk) return Failed(error, module.Error());
    std::optional<CK_SLOT_ID> free = FreeSlot(module);
    if (!free) return Failed(error, request.module + " offers no token to initialise");
    std::string label = request.tokenLabel;
    // C_InitToken reads 32 bytes padded with blanks, without a terminating zero: "demo" becomes 4
    // letters and 28 blanks.
    label.resize(32, ' ');
    CK_RV rv;
    {
        // On a token not initialised before, this sets the SO PIN, the same one the SO login below
        // presents.
        PinCopy so(soPin);
        rv = module->C_InitToken(*free, so.Data(), so.Size(), reinterpret_cast<CK_UTF8CHAR*>(label.data()));
    }
    if (rv != CKR_OK) return Failed(error, "C_InitToken: " + CkrName(rv));
    // a module may give the new token a slot of its own
    std::optional<CK_SLOT_ID> slot = module.FindTokenSlot(request.tokenLabel, rv);
    if (!slot) return Failed(error, "the new token is not found: " + CkrName(rv));

    Session session{module};
    // PKCS#11 requires CKF_SERIAL_SESSION in every call. CKF_RW_SESSION is needed for the SO's
    // login and for creating objects on the token.
    rv = module->C_OpenSession(*slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session.handle);
    if (rv != CKR_OK) return Failed(error, "C_OpenSession: " + CkrName(rv));
    {
        // Only the SO may set the user's PIN, and only the user may make private objects; since a
        // token has one login at a time, the SO logs out in between. Each step runs only if the
        // last succeeded, so `rv` keeps the first failure. The block ends here so that both PIN
        // copies are wiped before the key is made.
        PinCopy so(soPin), user(pin);
        rv = module->C_Login(session.handle, CKU_SO, so.Data(), so.Size());
        if (rv == CKR_OK) rv = module->C_InitPIN(session.handle, user.Data(), user.Size());
        if (rv == CKR_OK) rv = module->C_Logout(session.handle);
        if (rv == CKR_OK) rv = module->C_Login(session.handle, CKU_USER, user.Data(), user.Size());
    }
    if (rv != CKR_OK) return Failed(error, "setting the user's PIN: " + CkrName(rv));
    // Needed before PutKeyPair, which makes an RSA pair for any value other than EcP256.
    if (request.key == TokenRequest::Key::None) return 0;

    return PutKeyPair(module, session.handle, request, certificatePem, error);
}

// Works with the user's PIN alone and leaves the token's other objects as they are. Nothing here
// looks for an existing pair with the same label or ID, so the caller picks a distinct keyLabel or
// keyId to tell the pairs apart.
int AddKeyToToken(const TokenRequest& request, std::string_view pin, std::string& certificatePem,
                  std::string& error) {
    certificatePem.clear();
    Pkcs11Module module;
    if (module.Load(request.module) != Pkcs11Module::kLoadOk) return Failed(error, module.Error());
    CK_RV rv = CKR_OK;
    std::optional<CK_SLOT_ID> slot = module.FindTokenSlot(request.tokenLabel, rv);
    // CKR_OK in this message means that the slots were read but none held such a token.
    if (!slot) return Failed(error, "no token labelled " + request.tokenLabel + ": " + CkrName(rv));
    Session session{module};
    rv = module->C_OpenSession(*slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session.handle);
    if (rv != CKR_OK) return Failed(error, "C_OpenSession: " + CkrName(rv));
    {
        PinCopy user(pin);
        rv = module->C_Login(session.handle, CKU_USER, user.Data(), user.Size());
    }
    if (rv != CKR_OK) return Failed(error, "C_Login: " + CkrName(rv));
    return PutKeyPair(module, session.handle, request, certificatePem, error);
}

std::string WriteSoftHsmConfig(std::string_view dir, std::string& error) {
    std::string base(dir);
    // Drops one trailing separator, so "/srv/demo/" gives "/srv/demo/tokens" without a doubled
    // slash.
    if (!base.empty() && base.back() == platform::kPathSep) base.pop_back();
    std::string tokens = base + "/tokens";
    // The directory comes before the file that names it, so a configuration is not written for a
    // token directory that could not be made.
    if (int e = platform::CreateDirectories(tokens)) {
        error = "cannot create " + tokens + ": " + platform::ErrorText(e);
        return {};
    }
    std::string conf = base + "/softhsm2.conf";
    // `tokens` is written as it was given: a relative `dir` stays relative in the configuration
    // and depends on the working directory of the process that loads the module.
    std::string text =
        "# SoftHSM2 for this station only: its tokens live beside this file\n"
        "directories.tokendir = " +
        tokens + "\nobjectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n";
    if (int e = platform::WriteFileAtomically(conf, text)) {
        error = "cannot write " + conf + ": " + platform::ErrorText(e);
        return {};
    }
    return conf;
}

// The first path that exists wins. Only existence is tested, so loading the library can still
// fail.
std::string SoftHsmModulePath() {
    for (const char* path :
         {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so",
          "/usr/lib/aarch64-linux-gnu/softhsm/libsofthsm2.so"})
        if (platform::FileExists(path)) return path;
    return {};
}

}  // namespace transport
