#pragma once
// The card signing interface as the station calls it: open the card's environment, present the PIN,
// sign, encode the signature as text, close. Each operation returns 0 or an error code whose text
// SpcGetErrMsg gives. The software card implements it; a hardware token can follow behind the same
// seam.
#include <cstddef>
#include <string>
#include <string_view>

namespace transport {

// Error codes of the software card.
inline constexpr int kSpcOk = 0;
inline constexpr int kSpcNoCard = 0x0A01;          // the card's key file cannot be read
inline constexpr int kSpcBadCardFile = 0x0A02;     // the key file is not a PIN-protected P-256 key
inline constexpr int kSpcNotOpen = 0x0A03;         // environment not initialised
inline constexpr int kSpcPinIncorrect = 0x0A04;    // the PIN does not open the key
inline constexpr int kSpcPinNotVerified = 0x0A05;  // signing before the PIN was accepted
inline constexpr int kSpcSignFailed = 0x0A06;      // the signature could not be made
inline constexpr int kSpcBufferTooSmall = 0x0A07;  // the caller's buffer cannot hold the result

class CardInterface {
  public:
    virtual ~CardInterface() = default;
    // Opens the card's environment.
    virtual int SpcInitEnvEx() = 0;
    // Presents the PIN; 0 when the card accepts it. The PIN is not kept.
    virtual int SpcVerifyPIN(std::string_view pin) = 0;
    // Signs `data` into `raw`; `rawLength` in: the buffer's capacity, out: the signature's length.
    virtual int SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) = 0;
    // Encodes a raw signature as text into `text`; `length` in: the caller's capacity, out: the text's
    // length.
    virtual int SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) = 0;
    // The message text of an error code (GBK).
    virtual std::string SpcGetErrMsg(int code) const = 0;
    // Closes the environment and forgets the opened key.
    virtual void SpcClearEnv() = 0;
};

}  // namespace transport
