#pragma once
// The card signing interface as the station calls it: open the card's environment, present the PIN,
// sign, encode the signature as text, close. Each operation returns 0 or an error code whose text
// SpcGetErrMsg gives. The software card and the PKCS#11 card implement it.
#include <cstddef>
#include <string>
#include <string_view>

namespace transport {

// Error codes of the cards.
inline constexpr int kSpcOk = 0;
inline constexpr int kSpcNoCard = 0x0A01;            // the card's key file cannot be read
inline constexpr int kSpcBadCardFile = 0x0A02;       // the key file is not a PIN-protected P-256 key
inline constexpr int kSpcNotOpen = 0x0A03;           // environment not initialised
inline constexpr int kSpcPinIncorrect = 0x0A04;      // the PIN does not open the key
inline constexpr int kSpcPinNotVerified = 0x0A05;    // signing before the PIN was accepted
inline constexpr int kSpcSignFailed = 0x0A06;        // the signature could not be made
inline constexpr int kSpcBufferTooSmall = 0x0A07;    // the caller's buffer cannot hold the result
inline constexpr int kSpcNoModule = 0x0A08;          // the PKCS#11 module cannot be loaded
inline constexpr int kSpcNotPkcs11 = 0x0A09;         // the library is no PKCS#11 module
inline constexpr int kSpcModuleInitFailed = 0x0A0A;  // C_Initialize refused
inline constexpr int kSpcSlotError = 0x0A0B;         // the slot list cannot be read
inline constexpr int kSpcNoToken = 0x0A0C;           // no (such) token in a slot, or it was taken out
inline constexpr int kSpcSessionFailed = 0x0A0D;     // no session could be opened or logged into
inline constexpr int kSpcPinLocked = 0x0A0E;         // too many wrong PINs: the token refuses the user
inline constexpr int kSpcPinExpired = 0x0A0F;        // the PIN must be changed before the key is used
inline constexpr int kSpcNoKey = 0x0A10;             // no (such) private key on the token
inline constexpr int kSpcKeyUnfit = 0x0A11;          // the key cannot make a signature the field holds
inline constexpr int kSpcNoMechanism = 0x0A12;       // the token offers no ECDSA signing
inline constexpr int kSpcSessionLost = 0x0A13;       // SpcSignData: token gone or session closed
inline constexpr int kSpcKeyAmbiguous = 0x0A14;      // several private keys answer the card settings
inline constexpr int kSpcNoCertificate = 0x0A15;     // no certificate of the key's CKA_ID on the token
inline constexpr int kSpcKeyCertMismatch = 0x0A16;   // the key's signature fails with its certificate

// Whether a failure of SpcVerifyPIN lies with the card rather than with the PIN: the card's
// environment then counts as not opened.
constexpr bool IsCardFault(int code) {
    return code == kSpcNoToken || code == kSpcSessionFailed || code == kSpcNoKey || code == kSpcKeyUnfit ||
           code == kSpcNoMechanism || code == kSpcSessionLost || code == kSpcKeyAmbiguous ||
           code == kSpcNoCertificate || code == kSpcKeyCertMismatch;
}

class CardInterface {
  public:
    virtual ~CardInterface() = default;
    // Opens the card's environment.
    virtual int SpcInitEnvEx() = 0;
    // Presents the PIN; 0 when the card accepts it. The PIN is not kept.
    virtual int SpcVerifyPIN(std::string_view pin) = 0;
    // Signs `data` into `raw`; `rawLength` in: the buffer's capacity, out: the signature's length.
    // kSpcSessionLost asks the caller to open the environment again (and present the PIN) once.
    virtual int SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) = 0;
    // Encodes a raw signature as text into `text`; `length` in: the caller's capacity, out: the text's
    // length.
    virtual int SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) = 0;
    // The message text of an error code (GBK).
    virtual std::string SpcGetErrMsg(int code) const = 0;
    // Closes the environment and forgets the opened key.
    virtual void SpcClearEnv() = 0;
    // Whether SpcSignData and SpcEncodePEM may run on several threads at once while the environment
    // stays open; a token with one session signs one at a time.
    virtual bool SignsConcurrently() const { return false; }
};

}  // namespace transport
