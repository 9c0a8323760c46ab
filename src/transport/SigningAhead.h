#pragma once
// The card's signatures of the next messages, asked for on a thread of their own while the caller
// sends the messages before them, so that a pass spends the card's time and its own side by side
// instead of one after the other: while the pass waits for a batch's commit to reach the disk, the
// card signs the messages of the next one. The card is asked exactly as ChangeSign would ask it, in
// the messages' order, and only once its environment is open; what it answers is handed to
// ChangeSign at each message's turn, which tells a failure then, in order, as if it had just asked.
// So the card sees the same calls in the same order, but for up to kMaxSignaturesAhead more when the
// messages asked for ahead are not sent after all (a line fails its check, a put fails, the file ends
// early): signatures nobody uses, with no PIN presented for them. A card that signs concurrently (a
// software key) is asked on up to kMaxSigners threads at once, so that a machine of several cores
// keeps the signatures ahead of the pass; such a card is asked for the same messages, not in one order.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "transport/CardSigner.h"

namespace transport {

// The most signatures asked for and not yet taken, and the most bytes they may hold together.
inline constexpr std::size_t kMaxSignaturesAhead = 64;
inline constexpr std::size_t kMaxBytesSignedAhead = 1024 * 1024;
// The most threads that ask a card that signs concurrently, and fewer than the machine's processors.
inline constexpr unsigned kMaxSigners = 2;

class SigningAhead {
  public:
    // `signer` must outlive this; no one else may call it while a signature asked for here is made,
    // which Take, Drop and the end of this object wait for.
    explicit SigningAhead(CardSigner& signer);
    SigningAhead(const SigningAhead&) = delete;
    SigningAhead& operator=(const SigningAhead&) = delete;
    // Forgets what was asked for, waits for a signature being made and ends the thread.
    ~SigningAhead();

    // Asks for the signature of `data` and its text for a field of `capacity` (as ChangeSign takes
    // them) behind those asked for already. False, and nothing asked, while the card's environment is
    // not open (opening it presents the PIN, which only a message's own turn may do), when
    // kMaxSignaturesAhead or kMaxBytesSignedAhead would be passed, on a machine of one processor (where
    // the two sides could only take turns) and when no thread can be had.
    bool Start(std::string_view data, std::size_t capacity);
    // How many signatures are asked for and not yet taken.
    std::size_t Waiting() const;
    // The card's answer for the first signature asked for and not yet taken, once it is there, when
    // `data` is exactly what it was asked for; nothing when none was asked for. For other bytes, or
    // when the card's environment was closed since, nothing, and everything asked for is forgotten.
    // A failed answer asks ChangeSign to ask the card again: Drop first.
    std::optional<CardAnswer> Take(std::string_view data);
    // Forgets everything asked for, after waiting for a signature being made.
    void Drop();

  private:
    struct Job {
        std::string data;
        std::size_t capacity = 0;
        CardAnswer answer;
        bool done = false;
    };

    void Work();
    // With the lock held: waits until no worker signs any of jobs_.
    void WaitIdle(std::unique_lock<std::mutex>& g);

    CardSigner& signer_;
    const bool sideBySide_;   // more than one processor to run on
    const unsigned signers_;  // threads asking the card
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;   // in the order asked for; the worker signs them front to back
    std::size_t next_ = 0;   // the first of jobs_ the worker has not taken up
    unsigned working_ = 0;   // workers making a signature of jobs_ before next_
    std::size_t bytes_ = 0;  // of jobs_'s data
    bool stop_ = false;
    std::vector<std::thread> threads_;  // started with the first signature asked for
};

}  // namespace transport
