// A PKCS#11 module for the tests: one slot whose token can be taken out and put back, a user PIN, one
// P-256 private key (made in memory at the first C_Initialize, signing for real) with its certificate
// under the same CKA_ID, and results on demand for what SoftHSM2 cannot be made to do (a locked or expired
// PIN, a token pulled between passes, a session that keeps closing). The tests steer it through
// fake_p11_set and read its counts through fake_p11_count.
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

// Exported for the tests to look up by name (a DLL with one name marked exports only the marked ones)
#ifdef _WIN32
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif

#include <cstring>
#include <map>
#include <string>

namespace {

constexpr CK_SLOT_ID kSlot = 7;
constexpr CK_SESSION_HANDLE kSession = 42;
constexpr CK_OBJECT_HANDLE kKey = 5;
constexpr CK_OBJECT_HANDLE kCertificate = 6;
const std::string kId = "fake";
constexpr char kPin[] = "135790";
const std::string kP256("\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07", 10);

// Setting reads a missing name as 0, so "token" is the one entry that needs a starting value.
// fake_p11_reset writes the same map again; keep the two in step.
std::map<std::string, unsigned long> settings = {{"token", 1}};
std::map<std::string, unsigned long> counts;
// Finalize clears the first three of these flags. fake_p11_reset clears none of them, so a test
// that leaves a session open hands that state to the next user of the loaded module.
bool initialised = false, sessionOpen = false, loggedIn = false, finding = false, signing = false;

EVP_PKEY* key = nullptr;
std::string certificate;  // DER

// The key and a self-signed certificate of it, made once for the module's life.
void MakeKey() {
    if (key) return;
    // no clean-up at exit: the tests unload the module before the process ends, and a handler left
    // behind in an unloaded DLL would be called there
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 365);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("fake card"), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    unsigned char* der = nullptr;
    int n = i2d_X509(cert, &der);
    certificate.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    X509_free(cert);
}

unsigned long Setting(const char* name) {
    auto it = settings.find(name);
    return it == settings.end() ? 0 : it->second;
}

CK_RV Initialize(void*) {
    ++counts["initialize"];
    if (initialised) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    initialised = true;
    settings["stale"] = 0;
    MakeKey();
    return CKR_OK;
}
CK_RV Finalize(void*) {
    initialised = sessionOpen = loggedIn = false;
    return CKR_OK;
}
CK_RV GetSlotList(CK_BBOOL present, CK_SLOT_ID* list, CK_ULONG* count) {
    if (!initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
    CK_ULONG n = present && !Setting("token") ? 0 : 1;
    if (list && *count < n) return CKR_BUFFER_TOO_SMALL;
    if (list && n) list[0] = kSlot;
    *count = n;
    return CKR_OK;
}
CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
    if (slot != kSlot) return CKR_SLOT_ID_INVALID;
    if (!Setting("token")) return CKR_TOKEN_NOT_PRESENT;
    std::memset(info, ' ', sizeof *info);
    std::memcpy(info->label, "fake card", 9);
    info->flags = CKF_TOKEN_INITIALIZED | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED;
    return CKR_OK;
}
CK_RV GetMechanismInfo(CK_SLOT_ID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info) {
    if (type != CKM_ECDSA) return CKR_MECHANISM_INVALID;
    *info = {256, 256, CKF_SIGN};
    return CKR_OK;
}
CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS, void*, CK_NOTIFY, CK_SESSION_HANDLE* session) {
    ++counts["open"];
    if (!initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
    // a module keeps thinking the token is gone until it is initialised again after it came back
    if (!Setting("token") || Setting("stale")) return CKR_TOKEN_NOT_PRESENT;
    if (slot != kSlot) return CKR_SLOT_ID_INVALID;
    sessionOpen = true;
    *session = kSession;
    return CKR_OK;
}
CK_RV CloseSession(CK_SESSION_HANDLE) {
    sessionOpen = loggedIn = false;
    return CKR_OK;
}
CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE, CK_UTF8CHAR* pin, CK_ULONG length) {
    ++counts["login"];
    if (!sessionOpen || session != kSession) return CKR_SESSION_HANDLE_INVALID;
    if (CK_RV rv = Setting("login_rv")) return rv;
    if (length != std::strlen(kPin) || std::memcmp(pin, kPin, length) != 0) return CKR_PIN_INCORRECT;
    loggedIn = true;
    return CKR_OK;
}
CK_RV Logout(CK_SESSION_HANDLE) {
    loggedIn = false;
    return CKR_OK;
}
// What the search looks for: the private key (only when logged in) and the certificate, each of
// class and CKA_ID as the template asks.
CK_OBJECT_HANDLE wanted = 0;
CK_RV FindObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE* templ, CK_ULONG n) {
    finding = true;
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    bool idMatches = true;
    for (CK_ULONG i = 0; i < n; ++i) {
        if (templ[i].type == CKA_CLASS) std::memcpy(&cls, templ[i].pValue, sizeof cls);
        if (templ[i].type == CKA_ID)
            idMatches = std::string(static_cast<const char*>(templ[i].pValue), templ[i].ulValueLen) == kId;
    }
    wanted = !idMatches               ? 0
             : cls == CKO_PRIVATE_KEY ? (loggedIn ? kKey : 0)
             : cls == CKO_CERTIFICATE ? (Setting("no_certificate") ? 0 : kCertificate)
                                      : 0;
    return sessionOpen ? CKR_OK : CKR_SESSION_HANDLE_INVALID;
}
CK_RV FindObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE* found, CK_ULONG most, CK_ULONG* count) {
    *count = 0;
    if (finding && wanted && most > 0) {
        found[0] = wanted;
        *count = 1;
    }
    finding = false;
    return CKR_OK;
}
CK_RV FindObjectsFinal(CK_SESSION_HANDLE) {
    return CKR_OK;
}
CK_RV GetAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* attrs, CK_ULONG n) {
    if (object != kKey && object != kCertificate) return CKR_OBJECT_HANDLE_INVALID;
    static const CK_KEY_TYPE ec = CKK_EC;
    CK_RV rv = CKR_OK;
    for (CK_ULONG i = 0; i < n; ++i) {
        const void* value = nullptr;
        CK_ULONG size = 0;
        if (object == kKey && attrs[i].type == CKA_KEY_TYPE) value = &ec, size = sizeof ec;
        if (object == kKey && attrs[i].type == CKA_EC_PARAMS) value = kP256.data(), size = kP256.size();
        if (object == kCertificate && attrs[i].type == CKA_VALUE)
            value = certificate.data(), size = certificate.size();
        if (attrs[i].type == CKA_ID) value = kId.data(), size = kId.size();
        if (!value) {
            attrs[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
            rv = CKR_ATTRIBUTE_TYPE_INVALID;
            continue;
        }
        if (attrs[i].pValue) std::memcpy(attrs[i].pValue, value, size);
        attrs[i].ulValueLen = size;
    }
    return rv;
}
CK_RV SignInit(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
    if (!sessionOpen || session != kSession) return CKR_SESSION_HANDLE_INVALID;
    if (mechanism->mechanism != CKM_ECDSA || key != kKey) return CKR_MECHANISM_INVALID;
    signing = true;
    return CKR_OK;
}
CK_RV Sign(CK_SESSION_HANDLE, CK_BYTE* data, CK_ULONG length, CK_BYTE* signature, CK_ULONG* signatureLength) {
    ++counts["sign"];
    if (!signing) return CKR_OPERATION_NOT_INITIALIZED;
    signing = false;
    if (unsigned long left = Setting("sign_failures")) {
        settings["sign_failures"] = left - 1;
        return Setting("sign_rv");
    }
    if (*signatureLength < 64) return CKR_BUFFER_TOO_SMALL;
    // ECDSA over the digest given, as r || s of 32 bytes each, the way a token answers CKM_ECDSA
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    unsigned char der[80];
    std::size_t derLength = sizeof der;
    bool ok = ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_sign(ctx, der, &derLength, data, length) == 1;
    EVP_PKEY_CTX_free(ctx);
    const unsigned char* in = der;
    ECDSA_SIG* sig = ok ? d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(derLength)) : nullptr;
    if (!sig) return CKR_FUNCTION_FAILED;
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), signature, 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), signature + 32, 32);
    ECDSA_SIG_free(sig);
    *signatureLength = 64;
    return CKR_OK;
}

// Being a global, the table starts out zeroed, so entries that C_GetFunctionList does not assign
// stay null. It also outlives the call that hands out its address.
CK_FUNCTION_LIST functions;

}  // namespace

extern "C" {

FAKE_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
    functions.version = {2, 40};
    functions.C_Initialize = Initialize;
    functions.C_Finalize = Finalize;
    functions.C_GetSlotList = GetSlotList;
    functions.C_GetTokenInfo = GetTokenInfo;
    functions.C_GetMechanismInfo = GetMechanismInfo;
    functions.C_OpenSession = OpenSession;
    functions.C_CloseSession = CloseSession;
    functions.C_Login = Login;
    functions.C_Logout = Logout;
    functions.C_FindObjectsInit = FindObjectsInit;
    functions.C_FindObjects = FindObjects;
    functions.C_FindObjectsFinal = FindObjectsFinal;
    functions.C_GetAttributeValue = GetAttributeValue;
    functions.C_SignInit = SignInit;
    functions.C_Sign = Sign;
    *list = &functions;
    return CKR_OK;
}

FAKE_EXPORT void fake_p11_set(const char* name, unsigned long value) {
    settings[name] = value;
}

FAKE_EXPORT unsigned long fake_p11_count(const char* name) {
    return counts[name];
}

FAKE_EXPORT void fake_p11_reset() {
    settings = {{"token", 1}};
    counts.clear();
}
}
