#pragma once
// Signing with the operator's card for the send pass: the card environment opens (initialisation and
// PIN) at the first signature of a pattern run, stays open for the run's further signatures, and is
// closed by ClearSignEnv at the run's end or by a refused PIN. A token that went away or whose session
// closed under a signature is opened again once (initialisation and PIN) before the failure is told.
// Failures go to the "exp" day log.
#include <cstddef>
#include <string>
#include <string_view>

#include "transport/CardInterface.h"

namespace transport {

// Results of ChangeSign.
inline constexpr int kSignEnvFailed = -1;  // the card environment cannot be opened
inline constexpr int kSignPinRefused = -2;
inline constexpr int kSignFailed = -3;
inline constexpr int kSignEncodeFailed = -4;

// Capacity of the raw signature buffer handed to the card.
inline constexpr std::size_t kRawSignatureCapacity = 381;

class CardSigner {
  public:
    // `card` must outlive the signer.
    explicit CardSigner(CardInterface& card) : card_(card) {}

    // Signs `data` (up to its first NUL) and puts the signature's text into `text`; `length` in: the
    // most the caller's field takes, out: the text's length. Returns 0, or -1 (environment: also a
    // token without a usable key, IsCardFault), -2 (PIN refused: the environment is closed again and
    // the PIN is not presented twice), -3 (signing) or -4 (encoding); after -3 and -4 the environment
    // stays open.
    int ChangeSign(std::string_view data, std::string& text, std::size_t& length, std::string_view pin);
    // Closes the card environment. Returns 0.
    int ClearSignEnv();
    bool EnvironmentOpen() const { return open_; }

  private:
    // Initialises the card and presents the PIN, logging a failure. 0, -1 or -2.
    int Open(std::string_view pin);

    CardInterface& card_;
    bool open_ = false;
};

}  // namespace transport
