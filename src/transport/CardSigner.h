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

// What the card answered when asked for a signature ahead of its turn: SpcSignData's code and raw
// signature, and when that succeeded, SpcEncodePEM's code and text for a field of `capacity`.
struct CardAnswer {
    int code = kSpcNotOpen;
    std::string raw;
    std::size_t rawLength = 0;
    std::size_t capacity = 0;
    int encodeCode = kSpcNotOpen;
    std::string text;
    std::size_t textLength = 0;
};

class CardSigner {
  public:
    // `card` must outlive the signer.
    explicit CardSigner(CardInterface& card) : card_(card) {}

    // Signs `data` (up to its first NUL) and puts the signature's text into `text`; `length` in: the
    // most the caller's field takes, out: the text's length. Returns 0, or -1 (environment: also a
    // token without a usable key, IsCardFault), -2 (PIN refused: the environment is closed again and
    // the PIN is not presented twice), -3 (signing) or -4 (encoding); after -3 and -4 the environment
    // stays open.
    // `answered`, when given, is what SignAhead had the card answer for these same bytes and this
    // `length` ahead of their turn: it stands for ChangeSign's own calls of the card, so the card sees
    // the same calls and the same failures are told, in the same words and at the same point, as
    // without it. A successful answer is used without asking the card anything; after a failed one the
    // card is asked again as usual (opened again, the PIN presented), so nobody else may be asking it
    // then.
    int ChangeSign(std::string_view data, std::string& text, std::size_t& length, std::string_view pin,
                   const CardAnswer* answered = nullptr);
    // Asks the card for the signature of `data` (up to its first NUL) and its text for a field of
    // `capacity`, and does nothing else: no opening, no PIN, no log, nothing the signer keeps, so that
    // another thread may ask it while the caller goes on. Only while the environment is open, and
    // never during another call on this signer.
    CardAnswer SignAhead(std::string_view data, std::size_t capacity);
    // Closes the card environment. Returns 0.
    int ClearSignEnv();
    bool EnvironmentOpen() const { return open_; }
    // Whether SignAhead may be called from several threads at once (the card signs concurrently).
    bool SignsConcurrently() const { return card_.SignsConcurrently(); }

  private:
    // Initialises the card and presents the PIN, logging a failure. 0, -1 or -2.
    int Open(std::string_view pin);

    CardInterface& card_;
    bool open_ = false;
};

}  // namespace transport
