#pragma once
// The operator's IC card or token reached through PKCS#11: the module the card settings name is
// loaded and initialised once for the card's life; each pass opens one session on the token
// (SpcInitEnvEx), logs the user in with the station's PIN and picks the private key (SpcVerifyPIN),
// signs with CKM_ECDSA over a SHA-256 digest made on the host and turns the token's raw r||s into the
// DER signature the data centre checks (SpcSignData), and logs out and closes the session at the
// pass's end (SpcClearEnv). Only an EC key whose signature text fits the header's 200-byte field is
// taken; no other mechanism is ever tried.
#include <p11-kit/pkcs11.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transport/CardInterface.h"
#include "transport/Pkcs11Module.h"

namespace transport {

// What the card settings say of a PKCS#11 card.
struct Pkcs11CardConfig {
    std::string module;      // path of the module (or a library name dlopen finds)
    std::string tokenLabel;  // empty: the first token there is
    std::string keyLabel;    // empty: any label
    std::string keyId = {};  // the key's CKA_ID (bytes); empty: any. Several keys that fit are refused.
};

// CKA_ID bytes as the settings and messages write them: lower-case hex.
std::string KeyIdHex(std::string_view id);

// A key as the station judges it: its kind in words and whether it can sign for the station.
struct CardKeyKind {
    std::string name;                   // "EC P-256", "RSA-2048", "EC (curve 06082A…)"
    std::size_t signatureTextSize = 0;  // base64 characters of its longest signature; 0 unknown
    bool usable = false;                // an ECDSA key whose signature text fits the field
};

// The kind of an EC key from its CKA_EC_PARAMS (DER of the named curve's object identifier).
CardKeyKind EcKeyKind(std::string_view ecParams);
// The kind of an RSA key of `modulusBytes` bytes: never usable, the station signs with ECDSA only.
CardKeyKind RsaKeyKind(std::size_t modulusBytes);

// The DER ECDSA-Sig-Value of a raw PKCS#11 ECDSA signature (r and s of equal length, concatenated);
// nothing when `raw` is empty or of odd length.
std::optional<std::string> RawEcdsaToDer(std::string_view raw);

// What `stationctl card` shows of the card, read without the PIN.
struct Pkcs11CardView {
    std::string module, tokenLabel, tokenModel, tokenSerial;
    std::string keyKind;      // from the certificate or public key on the token; empty when unknown
    std::string certificate;  // DER of the key's certificate (same CKA_ID); empty when none
    // more than one key answers the settings: their CKA_IDs (hex), and no certificate is shown
    std::vector<std::string> ambiguousIds;
};

class Pkcs11Card final : public CardInterface {
  public:
    explicit Pkcs11Card(Pkcs11CardConfig config);
    ~Pkcs11Card() override;

    // kSpcNoModule, kSpcNotPkcs11, kSpcModuleInitFailed, kSpcSlotError, kSpcNoToken,
    // kSpcSessionFailed. A missing token or a refused session is tried once more after the module is
    // initialised again (a token put back in is seen only then).
    int SpcInitEnvEx() override;
    // Logs in as the user, then finds the private key and checks it, and takes the certificate of the
    // same CKA_ID. kSpcNotOpen, kSpcPinIncorrect, kSpcPinLocked, kSpcPinExpired, kSpcNoToken (removed),
    // kSpcNoKey, kSpcKeyAmbiguous (several keys fit the settings: the IDs are named), kSpcKeyUnfit,
    // kSpcNoMechanism, kSpcNoCertificate.
    // The PIN's copy handed to the module is wiped before this returns.
    int SpcVerifyPIN(std::string_view pin) override;
    // kSpcPinNotVerified, kSpcSessionLost (the token went or the session closed: open again),
    // kSpcSignFailed, kSpcBufferTooSmall, kSpcKeyCertMismatch (the session's first signature does not
    // verify with the certificate: it is not given out, nor any later one).
    int SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) override;
    // One line of base64; kSpcBufferTooSmall (then `length` tells the size needed).
    int SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) override;
    // The code's text, with what the card knows of its last failure (module, CKR name, key kind).
    std::string SpcGetErrMsg(int code) const override;
    void SpcClearEnv() override;

    // Reads the token's description, its public key's kind and its certificate without logging in.
    // Returns kSpcOk or a code of SpcInitEnvEx; the session it opens is closed again.
    int Describe(Pkcs11CardView& view);

    const Pkcs11CardConfig& Config() const { return config_; }

  private:
    int Fail(int code, std::string detail);
    int OpenSession();
    int FindKey();
    int FindCertificate(const std::string& id);
    void CloseSession();

    Pkcs11CardConfig config_;
    Pkcs11Module module_;
    std::optional<CK_SLOT_ID> slot_;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
    bool loggedIn_ = false;
    std::optional<CK_OBJECT_HANDLE> key_;
    std::size_t keySize_ = 0;             // bytes of r (and of s) in the token's raw signature
    std::string certificate_;             // DER of the key's certificate
    bool keyMatchesCertificate_ = false;  // a signature of this session verified with it
    int lastCode_ = kSpcOk;
    std::string lastDetail_;
};

}  // namespace transport
