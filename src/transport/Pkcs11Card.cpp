/*
 * Turns data into an ECDSA signature made by a private key on a PKCS#11 token, and refuses
 * beforehand a key whose signature could not be sent. SpcInitEnvEx must come first, then
 * SpcVerifyPIN, then any number of SpcSignData calls: they hand on slot_, session_, key_ and
 * certificate_, and SpcClearEnv drops the session and key but keeps the module loaded. Data goes
 * through a host digest, the token's raw r and s, RawEcdsaToDer and a check with the certificate
 * before SpcEncodePEM makes text of it. Failures recorded by Fail supply the detail that
 * SpcGetErrMsg adds. Describe is a separate path without a PIN that opens and closes a session of
 * its own.
 */
#include "transport/Pkcs11Card.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/StringFormat.h"
#include "transport/OpenSsl.h"
#include "transport/Signature.h"

namespace transport {
namespace {

// The header's signature field; a signature text longer than this would be cut.
constexpr std::size_t kSignatureField = 200;

// A curve the station accepts. An EC key whose parameters equal none of the entries byte for byte
// is treated as unusable.
struct NamedCurve {
    std::string_view oid;  // DER of the object identifier, as CKA_EC_PARAMS holds it
    const char* name;
    // The order's size rounded up to whole bytes, which is also the size of r and of s: 521 bits
    // need 66 bytes.
    std::size_t orderBytes;
};

// The lengths are spelled out because two of the identifiers contain a zero byte, where a
// string_view made from the bare literal would end.
constexpr std::array<NamedCurve, 3> kCurves{{
    {{"\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07", 10}, "EC P-256", 32},
    {{"\x06\x05\x2B\x81\x04\x00\x22", 7}, "EC P-384", 48},
    {{"\x06\x05\x2B\x81\x04\x00\x23", 7}, "EC P-521", 66},
}};

// Padded base64 without line breaks: each started group of 3 bytes takes 4 characters, so 72 bytes
// give 96 and 141 bytes give 188.
std::size_t Base64Size(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

// The longest DER ECDSA-Sig-Value for an order of `n` bytes: two INTEGERs of up to n + 1 bytes.
std::size_t MaxDerSignature(std::size_t n) {
    // Each INTEGER has a tag byte, a length byte and up to n + 1 value bytes; the extra one is the
    // zero DER puts before a value whose top bit is set. For n = 32 this gives 2 * 35 = 70.
    std::size_t content = 2 * (2 + n + 1);
    // The SEQUENCE header is 2 bytes while the content is under 128, and 3 once the length needs a
    // byte of its own: P-256 has 70 + 2 = 72, P-521 has 138 + 3 = 141.
    return content + (content < 128 ? 2 : 3);
}

// Upper case, for curve parameters in a key's name; CKA_IDs go through KeyIdHex, which writes
// lower case.
std::string Hex(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) out += Format("%02X", c);
    return out;
}

// Tells failures that a new session and login may cure from a signing failure proper; SpcSignData
// reports the former as kSpcSessionLost. Handles count here too, since they lose their meaning
// with the session.
bool SessionGone(CK_RV rv) {
    return rv == CKR_SESSION_HANDLE_INVALID || rv == CKR_SESSION_CLOSED || rv == CKR_DEVICE_REMOVED ||
           rv == CKR_TOKEN_NOT_PRESENT || rv == CKR_USER_NOT_LOGGED_IN || rv == CKR_KEY_HANDLE_INVALID ||
           rv == CKR_OBJECT_HANDLE_INVALID || rv == CKR_CRYPTOKI_NOT_INITIALIZED;
}

// Reads an attribute that PKCS#11 defines as a CK_ULONG; nothing when it cannot be read or has
// another size.
std::optional<CK_ULONG> UlongAttribute(const Pkcs11Module& module, CK_SESSION_HANDLE session,
                                       CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    std::optional<std::string> bytes = ReadAttribute(module, session, object, type);
    if (!bytes || bytes->size() != sizeof(CK_ULONG)) return std::nullopt;
    CK_ULONG value = 0;
    // Copied rather than cast, as the string's bytes need not be aligned for a CK_ULONG.
    std::memcpy(&value, bytes->data(), sizeof value);
    return value;
}

// The kind of a key object (private or public) from its attributes.
CardKeyKind KindOfKeyObject(const Pkcs11Module& module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key) {
    std::optional<CK_ULONG> type = UlongAttribute(module, session, key, CKA_KEY_TYPE);
    // An unreadable type is an empty optional, which equals neither constant and so falls through
    // to the unknown kind below. Unreadable parameters become an empty string, which matches no
    // curve.
    if (type == CKK_EC) return EcKeyKind(ReadAttribute(module, session, key, CKA_EC_PARAMS).value_or(""));
    if (type == CKK_RSA)
        return RsaKeyKind(ReadAttribute(module, session, key, CKA_MODULUS).value_or("").size());
    // usable keeps its default of false, so a key of another or unknown type is never chosen for
    // signing.
    CardKeyKind kind;
    kind.name = type ? Format("key type 0x%lX", static_cast<unsigned long>(*type)) : "key type unknown";
    return kind;
}

// The kind of the public key in a DER certificate.
std::string KindOfCertificateKey(const std::string& der) {
    ossl::Cert cert = ossl::ParseCertificate(der);
    // The key is borrowed from the certificate and lives only as long as `cert`, so it must not be
    // kept or freed here.
    EVP_PKEY* key = cert ? X509_get0_pubkey(cert.get()) : nullptr;
    // Errors left by a failed parse would otherwise stay in the thread's queue and turn up in a
    // later, unrelated ErrorText.
    ERR_clear_error();
    if (!key) return {};
    if (EVP_PKEY_is_a(key, "RSA")) return Format("RSA-%d", EVP_PKEY_get_bits(key));
    std::array<char, 64> group{};
    std::size_t len = 0;
    if (EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_group_name(key, group.data(), group.size(), &len) == 1) {
        std::string_view name(group.data(), len);
        // OpenSSL's group names are mapped to those in kCurves, so a key is called the same
        // whether its kind came from a key object or a certificate.
        if (name == "prime256v1") return "EC P-256";
        if (name == "secp384r1") return "EC P-384";
        if (name == "secp521r1") return "EC P-521";
        return "EC " + std::string(name);
    }
    return EVP_PKEY_get0_type_name(key) ? EVP_PKEY_get0_type_name(key) : "";
}

}  // namespace

std::string KeyIdHex(std::string_view id) {
    std::string out;
    for (unsigned char c : id) out += Format("%02x", c);
    return out;
}

// Looks the curve up by exact bytes. All three known curves fit the field, with 96, 140 and 188
// characters; an unknown one keeps size 0 and stays unusable.
CardKeyKind EcKeyKind(std::string_view ecParams) {
    CardKeyKind kind;
    for (const auto& curve : kCurves) {
        if (curve.oid != ecParams) continue;
        kind.name = curve.name;
        kind.signatureTextSize = Base64Size(MaxDerSignature(curve.orderBytes));
        kind.usable = kind.signatureTextSize <= kSignatureField;
        return kind;
    }
    // a curve whose size the station does not know: its signature's length cannot be told in advance
    kind.name = "EC (curve " + Hex(ecParams) + ")";
    return kind;
}

// An RSA signature is as long as the modulus, so 256 bytes give "RSA-2048" and 344 characters. The
// size only serves the refusal message in FindKey; usable stays false even where it would fit.
CardKeyKind RsaKeyKind(std::size_t modulusBytes) {
    CardKeyKind kind;
    kind.name = Format("RSA-%zu", modulusBytes * 8);
    kind.signatureTextSize = Base64Size(modulusBytes);
    return kind;
}

// Splits the signature in the middle (64 bytes are 32 of r, then 32 of s) and lets OpenSSL encode
// both as INTEGERs, which drops leading zeros and adds a sign byte where needed. The DER length
// therefore varies from one signature to the next.
std::optional<std::string> RawEcdsaToDer(std::string_view raw) {
    if (raw.empty() || raw.size() % 2 != 0) return std::nullopt;
    std::size_t half = raw.size() / 2;
    auto bytes = reinterpret_cast<const unsigned char*>(raw.data());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), &ECDSA_SIG_free);
    BIGNUM* r = BN_bin2bn(bytes, static_cast<int>(half), nullptr);
    BIGNUM* s = BN_bin2bn(bytes + half, static_cast<int>(half), nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds. On every failure they still belong
    // to this function and are freed here; BN_free accepts null.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return std::nullopt;
    }
    // The first call, without a buffer, only measures.
    int length = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (length <= 0) return std::nullopt;
    std::string der(static_cast<std::size_t>(length), '\0');
    // i2d_ECDSA_SIG moves the pointer it is given past what it wrote, so it gets this separate
    // one.
    auto out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_ECDSA_SIG(sig.get(), &out) != length) return std::nullopt;
    return der;
}

Pkcs11Card::Pkcs11Card(Pkcs11CardConfig config) : config_(std::move(config)) {}

// The members still exist while this body runs, so the logout and session close reach the module
// before module_ is destroyed.
Pkcs11Card::~Pkcs11Card() {
    SpcClearEnv();
}

// Records the failure and hands the code back, so callers can return it in one step. Codes
// returned without it leave the previous record in place.
int Pkcs11Card::Fail(int code, std::string detail) {
    lastCode_ = code;
    lastDetail_ = std::move(detail);
    return code;
}

int Pkcs11Card::SpcInitEnvEx() {
    // A session left from an earlier pass is ended first, or its handle would be overwritten and
    // never closed.
    SpcClearEnv();
    if (config_.module.empty()) return Fail(kSpcNoModule, "卡设置未指定Module");
    // Must be taken before Load, after which the module counts as loaded in either case.
    bool fresh = !module_.Loaded();
    switch (module_.Load(config_.module)) {
        case Pkcs11Module::kLoadOk:
            break;
        case Pkcs11Module::kNoLibrary:
            return Fail(kSpcNoModule, module_.Error());
        case Pkcs11Module::kNotPkcs11:
            return Fail(kSpcNotPkcs11, module_.Error());
        default:
            return Fail(kSpcModuleInitFailed, config_.module + ": " + module_.Error());
    }
    int r = OpenSession();
    // A module loaded just now has already had its fresh look at the token, so only one kept from
    // an earlier pass is initialised again, and only once.
    if (r != kSpcOk && !fresh) {
        // a module initialised before the token was taken out and put back may only see it anew
        if (module_.Reinitialise() != Pkcs11Module::kLoadOk)
            return Fail(kSpcModuleInitFailed, config_.module + ": " + module_.Error());
        r = OpenSession();
    }
    return r;
}

// Looks for the slot anew on every call, as the token may have moved or gone since the last pass.
int Pkcs11Card::OpenSession() {
    CK_RV rv = CKR_OK;
    slot_ = module_.FindTokenSlot(config_.tokenLabel, rv);
    if (!slot_) {
        // No slot with CKR_OK means the search worked but no token fits; any other value means the
        // search itself failed.
        if (rv != CKR_OK) return Fail(kSpcSlotError, "C_GetSlotList: " + CkrName(rv));
        return Fail(kSpcNoToken, config_.tokenLabel.empty()
                                     ? config_.module + "中没有令牌"
                                     : config_.module + "中没有标签为[" + config_.tokenLabel + "]的令牌");
    }
    // Without CKF_RW_SESSION the session is read-only, which is enough for logging in, searching
    // and signing.
    rv = module_->C_OpenSession(*slot_, CKF_SERIAL_SESSION, nullptr, nullptr, &session_);
    if (rv != CKR_OK) {
        // SpcClearEnv and the other methods take any other value for an open session, whatever the
        // failed call left there.
        session_ = CK_INVALID_HANDLE;
        return Fail(rv == CKR_TOKEN_NOT_PRESENT || rv == CKR_DEVICE_REMOVED ? kSpcNoToken : kSpcSessionFailed,
                    "C_OpenSession: " + CkrName(rv));
    }
    return kSpcOk;
}

int Pkcs11Card::SpcVerifyPIN(std::string_view pin) {
    if (session_ == CK_INVALID_HANDLE) return kSpcNotOpen;
    // Dropped before the login, so that after a failed one SpcSignData cannot go on with the key
    // of an earlier success.
    key_.reset();
    // the module takes a writable buffer; this copy is the only one the card makes, wiped at once
    std::string copy(pin);
    CK_RV rv = module_->C_Login(session_, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(copy.data()),
                                static_cast<CK_ULONG>(copy.size()));
    // Wiped before the result is looked at, so every branch below is covered. The compiler may
    // drop a plain memset of a dying buffer, but not this call.
    OPENSSL_cleanse(copy.data(), copy.size());
    switch (rv) {
        case CKR_OK:
        case CKR_USER_ALREADY_LOGGED_IN:
            // Set before FindKey, so that SpcClearEnv logs out even when no fitting key is found.
            loggedIn_ = true;
            return FindKey();
        case CKR_PIN_INCORRECT:
        case CKR_PIN_INVALID:
        case CKR_PIN_LEN_RANGE:
            return Fail(kSpcPinIncorrect, CkrName(rv));
        case CKR_PIN_LOCKED:
            return Fail(kSpcPinLocked, CkrName(rv));
        case CKR_PIN_EXPIRED:
            return Fail(kSpcPinExpired, CkrName(rv));
        case CKR_TOKEN_NOT_PRESENT:
        case CKR_DEVICE_REMOVED:
        case CKR_SESSION_HANDLE_INVALID:
        case CKR_SESSION_CLOSED:
            return Fail(kSpcNoToken, "C_Login: " + CkrName(rv));
        default:
            return Fail(kSpcSessionFailed, "C_Login: " + CkrName(rv));
    }
}

// Sets key_ only when exactly one usable key fits the settings, the token can sign with ECDSA and
// the key's certificate is there. It runs after the login because a token commonly hides private
// keys until then.
int Pkcs11Card::FindKey() {
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    std::vector<CK_ATTRIBUTE> templ{{CKA_CLASS, &keyClass, sizeof keyClass}};
    // The template holds plain pointers into these copies, so they must stay alive and unchanged
    // until FindObjects returns. Copies are needed because CK_ATTRIBUTE takes non-const pointers.
    std::string label = config_.keyLabel, id = config_.keyId;
    // An empty setting is left out altogether: as an empty attribute it would ask for keys whose
    // label is empty, not for any label.
    if (!label.empty()) templ.push_back({CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())});
    if (!id.empty()) templ.push_back({CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())});
    CK_RV rv = CKR_OK;
    std::vector<CK_OBJECT_HANDLE> keys = FindObjects(module_, session_, templ, rv);
    // The login may succeed and the expired PIN show only at this first use, so it keeps its own
    // code here too.
    if (rv == CKR_PIN_EXPIRED) return Fail(kSpcPinExpired, "C_FindObjects: " + CkrName(rv));
    if (rv != CKR_OK) return Fail(kSpcNoKey, "C_FindObjects: " + CkrName(rv));
    std::string wanted =
        (label.empty() ? "" : "标签为[" + label + "]") + (id.empty() ? "" : "CKA_ID为[" + KeyIdHex(id) + "]");
    if (keys.empty())
        return Fail(kSpcNoKey, wanted.empty() ? "令牌上没有私钥" : "令牌上没有" + wanted + "的私钥");
    // The first unfit key, kept only to explain the refusal when no usable one turns up; unfit
    // keys beside a single usable one do no harm.
    std::optional<CardKeyKind> refused;
    std::vector<std::pair<CK_OBJECT_HANDLE, std::string>> usable;
    for (CK_OBJECT_HANDLE key : keys) {
        CardKeyKind kind = KindOfKeyObject(module_, session_, key);
        if (kind.usable)
            usable.emplace_back(key, ReadAttribute(module_, session_, key, CKA_ID).value_or(""));
        else if (!refused)
            refused = kind;
    }
    // Taking one of several would sign with a key the data centre may not know for this station, while
    // `stationctl card` shows another's certificate: the operator names the one meant.
    if (usable.size() > 1) {
        std::string ids;
        for (const auto& [key, keyId] : usable) ids += (ids.empty() ? "" : ", ") + KeyIdHex(keyId);
        return Fail(kSpcKeyAmbiguous, Format("令牌上有%zu个%s可用于签名的私钥（CKA_ID: %s），"
                                             "请在config/card.ini中以KeyId=指定其一",
                                             usable.size(), wanted.c_str(), ids.c_str()));
    }
    // `refused` surely holds a value here: there was at least one key, and each one that was not
    // usable went through the branch that sets it.
    if (usable.empty()) {
        // RSA-2048, at 344 characters, gets the message about length. RSA-1024, at 172, and an
        // unknown curve, at 0, would fit by number and get the one about the key type.
        if (refused->signatureTextSize > kSignatureField)
            return Fail(kSpcKeyUnfit,
                        Format("卡内私钥为%s，其签名有%zu个字符，报文头签名域只容%zu个字符；"
                               "本站只用ECDSA签名",
                               refused->name.c_str(), refused->signatureTextSize, kSignatureField));
        return Fail(kSpcKeyUnfit, "卡内私钥为" + refused->name + "，本站只用ECDSA签名(P-256/P-384/P-521)");
    }
    CK_MECHANISM_INFO info{};
    rv = module_->C_GetMechanismInfo(*slot_, CKM_ECDSA, &info);
    // The mechanism must be both known to the token and marked for signing; a token may offer it
    // for verifying alone.
    if (rv != CKR_OK || !(info.flags & CKF_SIGN)) return Fail(kSpcNoMechanism, "CKM_ECDSA: " + CkrName(rv));
    if (int r = FindCertificate(usable.front().second)) return r;
    // Set last, so a key without a certificate never becomes one that SpcSignData accepts.
    key_ = usable.front().first;
    return kSpcOk;
}

// The certificate is the key's by its CKA_ID, not the first one on the token: another key's
// certificate would make every signature fail at the data centre.
int Pkcs11Card::FindCertificate(const std::string& id) {
    // Forgets the previous key's certificate and its proven match first, so a failure below cannot
    // leave them in force for the new key.
    certificate_.clear();
    keyMatchesCertificate_ = false;
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    std::string keyId = id;
    CK_RV rv = CKR_OK;
    std::vector<CK_OBJECT_HANDLE> certs =
        FindObjects(module_, session_,
                    {{CKA_CLASS, &certClass, sizeof certClass},
                     {CKA_ID, keyId.data(), static_cast<CK_ULONG>(keyId.size())}},
                    rv);
    // When several certificates share the ID the first is taken; whether it really belongs to the
    // key is settled by the check in SpcSignData.
    if (!certs.empty())
        certificate_ = ReadAttribute(module_, session_, certs.front(), CKA_VALUE).value_or("");
    if (certificate_.empty())
        return Fail(kSpcNoCertificate,
                    "令牌上没有CKA_ID为[" + KeyIdHex(id) + "]的证书，无法确认私钥与证书相符");
    return kSpcOk;
}

// On entry `rawLength` is the room the caller has, on success the size of the DER signature. `raw`
// and `rawLength` change only on success.
int Pkcs11Card::SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) {
    if (!key_ || session_ == CK_INVALID_HANDLE) return kSpcPinNotVerified;
    std::array<unsigned char, 32> digest{};
    unsigned int digestLength = 0;
    // CKM_ECDSA signs the bytes it is given without hashing them, so the digest is made here.
    if (EVP_Digest(data.data(), data.size(), digest.data(), &digestLength, EVP_sha256(), nullptr) != 1)
        return Fail(kSpcSignFailed, ossl::ErrorText("SHA-256"));
    CK_MECHANISM mechanism{CKM_ECDSA, nullptr, 0};
    CK_RV rv = module_->C_SignInit(session_, &mechanism, *key_);
    // r and s of the largest curve taken fit; a module asking for more fails with its own CKR
    std::array<unsigned char, 2 * 66> signature{};
    // The module reads this as the buffer's size and replaces it with the signature's: 64 for a
    // P-256 key.
    CK_ULONG length = signature.size();
    if (rv == CKR_OK) rv = module_->C_Sign(session_, digest.data(), digestLength, signature.data(), &length);
    if (rv != CKR_OK)
        return Fail(SessionGone(rv) ? kSpcSessionLost : kSpcSignFailed, "C_Sign: " + CkrName(rv));
    std::optional<std::string> der =
        RawEcdsaToDer(std::string_view(reinterpret_cast<const char*>(signature.data()), length));
    if (!der)
        return Fail(kSpcSignFailed,
                    Format("C_Sign: %lu bytes are no r||s", static_cast<unsigned long>(length)));
    // The session's first signature is checked with the key's certificate before it is given out:
    // a certificate that is not the key's is refused before anything is sent.
    if (!keyMatchesCertificate_) {
        std::string why;
        if (VerifyWithCertificate(certificate_, data, *der, why) != kVerifyOk)
            return Fail(kSpcKeyCertMismatch, "令牌上私钥的签名不能用其证书验证（" + why + "），不予签名");
        keyMatchesCertificate_ = true;
    }
    // Tested against the real length, known only after the token has signed; a retry with more
    // room makes a new signature.
    if (der->size() > rawLength) return kSpcBufferTooSmall;
    raw = std::move(*der);
    rawLength = raw.size();
    return kSpcOk;
}

int Pkcs11Card::SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) {
    return SignatureText(raw, text, length) == 0 ? kSpcOk : kSpcBufferTooSmall;
}

// Codes this class returns without Fail (not open, PIN not verified, buffer too small) return
// their fixed text at once; the others go on to the detail below.
std::string Pkcs11Card::SpcGetErrMsg(int code) const {
    std::string text;
    switch (code) {
        case kSpcOk:
            return "成功";
        case kSpcNoModule:
            text = "找不到PKCS#11模块";
            break;
        case kSpcNotPkcs11:
            text = "不是PKCS#11模块";
            break;
        case kSpcModuleInitFailed:
            text = "PKCS#11模块初始化失败";
            break;
        case kSpcSlotError:
            text = "读取读卡器(槽)失败";
            break;
        case kSpcNoToken:
            text = "找不到令牌(卡未插入或已拔出)";
            break;
        case kSpcSessionFailed:
            text = "打开令牌会话失败";
            break;
        case kSpcNotOpen:
            return "卡环境未初始化";
        case kSpcPinIncorrect:
            text = "卡口令错误";
            break;
        case kSpcPinLocked:
            text =
                "卡口令已锁定：请用令牌的管理员口令(SO PIN)解锁或重设用户口令，再以stationctl settings "
                "set-pin存入新口令";
            break;
        case kSpcPinExpired:
            text = "卡口令已过期：请用令牌的管理工具更改用户口令，再以stationctl settings set-pin存入新口令";
            break;
        case kSpcPinNotVerified:
            return "卡口令未验证";
        case kSpcNoKey:
            text = "找不到私钥";
            break;
        case kSpcKeyUnfit:
            text = "私钥类型不符";
            break;
        case kSpcNoMechanism:
            text = "令牌不支持ECDSA签名";
            break;
        case kSpcSessionLost:
            text = "令牌会话已断开";
            break;
        case kSpcKeyAmbiguous:
            text = "私钥不唯一";
            break;
        case kSpcNoCertificate:
            text = "找不到私钥的证书";
            break;
        case kSpcKeyCertMismatch:
            text = "私钥与证书不符";
            break;
        case kSpcSignFailed:
            text = "签名运算失败";
            break;
        case kSpcBufferTooSmall:
            return "缓冲区长度不足";
        default:
            return Format("未知错误[%d]", code);
    }
    // The detail belongs to one code only, so asking for another gives the plain text. SpcClearEnv
    // leaves the record alone, so the text can still be fetched after the session is closed.
    if (code == lastCode_ && !lastDetail_.empty()) text += "：" + lastDetail_;
    return text;
}

// May be called at any time and repeatedly: without an open session it only resets the fields. The
// results of the module's calls are ignored, since a token already pulled out cannot be logged out
// of.
void Pkcs11Card::SpcClearEnv() {
    if (module_.Loaded() && session_ != CK_INVALID_HANDLE) {
        // Logout needs a valid session handle, so it comes before the close.
        if (loggedIn_) module_->C_Logout(session_);
        module_->C_CloseSession(session_);
    }
    session_ = CK_INVALID_HANDLE;
    loggedIn_ = false;
    key_.reset();
    keyMatchesCertificate_ = false;
}

int Pkcs11Card::Describe(Pkcs11CardView& view) {
    view = {};
    view.module = config_.module;
    // This also ends a session already open on the card, so after Describe a signer must start
    // again with SpcInitEnvEx and SpcVerifyPIN.
    if (int r = SpcInitEnvEx()) return r;
    CK_TOKEN_INFO info{};
    // The description is a bonus: when the call fails its fields stay empty and the rest is still
    // read.
    if (module_->C_GetTokenInfo(*slot_, &info) == CKR_OK) {
        view.tokenLabel = Pkcs11Module::TokenLabel(info);
        // PKCS#11 gives these texts as fixed-width fields padded with blanks and without a closing
        // NUL, so the size is passed and the padding cut.
        auto field = [](const CK_UTF8CHAR* bytes, std::size_t size) {
            std::string s(reinterpret_cast<const char*>(bytes), size);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        };
        view.tokenModel = field(info.model, sizeof info.model);
        view.tokenSerial = field(info.serialNumber, sizeof info.serialNumber);
    }
    CK_RV rv = CKR_OK;
    // Public keys stand in for the private ones, which usually cannot be seen without a login; the
    // label and ID settings narrow them as FindKey does.
    CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
    std::vector<CK_ATTRIBUTE> templ{{CKA_CLASS, &publicClass, sizeof publicClass}};
    std::string label = config_.keyLabel, id = config_.keyId;
    if (!label.empty()) templ.push_back({CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())});
    if (!id.empty()) templ.push_back({CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())});
    std::vector<CK_OBJECT_HANDLE> publics = FindObjects(module_, session_, templ, rv);
    if (publics.size() > 1) {
        for (CK_OBJECT_HANDLE key : publics)
            view.ambiguousIds.push_back(KeyIdHex(ReadAttribute(module_, session_, key, CKA_ID).value_or("")));
    } else {
        if (!publics.empty()) {
            view.keyKind = KindOfKeyObject(module_, session_, publics.front()).name;
            // The key's own ID replaces the configured one, so the certificate search follows the
            // key found even when the settings name only a label. If it cannot be read, the
            // configured ID stays.
            id = ReadAttribute(module_, session_, publics.front(), CKA_ID).value_or(id);
        }
        // the certificate of the key the settings name; without a public key or an ID, the only one
        CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
        std::vector<CK_ATTRIBUTE> certTempl{{CKA_CLASS, &certClass, sizeof certClass}};
        // Built after `id` has its final value, as the template points into it.
        if (!id.empty()) certTempl.push_back({CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())});
        std::vector<CK_OBJECT_HANDLE> certs = FindObjects(module_, session_, certTempl, rv);
        // With an ID the first match will do; without one, two certificates would be a guess, so
        // none is shown.
        if (certs.size() == 1 || (!certs.empty() && !id.empty()))
            view.certificate = ReadAttribute(module_, session_, certs.front(), CKA_VALUE).value_or("");
        // A token may hold no public key object; the certificate then tells the kind.
        if (view.keyKind.empty() && !view.certificate.empty())
            view.keyKind = KindOfCertificateKey(view.certificate);
    }
    // Nothing returns between the successful open and this line, so the session is closed on every
    // path.
    SpcClearEnv();
    return kSpcOk;
}

}  // namespace transport
