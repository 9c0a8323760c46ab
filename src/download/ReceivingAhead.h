#pragma once
// The next messages of a receive batch, taken off the queue within the batch's unit of work before
// their turn, their signatures checked meanwhile on threads of their own (transport::VerifyingAhead),
// so that the pass stores one message while the next ones are checked. Each message still comes to
// the pass at its own turn, in the queue's order, with what the transport would have written to the
// "exp" day log when it was taken, written then; only the check's answer comes from the work ahead.
//
// Nothing is taken ahead that the batch would not take at its turn: not past the messages and bytes
// the batch may still take, nor past a message that ends a batch (none waiting, a receive error, one
// backed out before, one too large), nor once a stop was asked for. So a batch that is committed has
// had every message it took handed to the pass. A batch that is put back (a message that cannot be
// kept) takes back with it those taken ahead of the one that failed, which raises their backout
// counts once; Drop forgets them. Messages are taken ahead only once a check at its turn has trusted
// the certificate for the pass, and never with the check turned off or on one processor.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "transport/Transport.h"
#include "transport/VerifyingAhead.h"

namespace download {

// The most messages taken ahead of the one the pass works on.
inline constexpr std::size_t kMaxReceivedAhead = 32;

// TakenMessage::result when a stop was asked for before the message was taken: nothing taken.
inline constexpr int kTakenStopped = -100;

// One message as Transport::ExpReceiveData took it.
struct TakenMessage {
    int result = 0;  // ExpReceiveData's, or kTakenStopped
    std::string raw;
    std::string id;  // MsgId
    int backoutCount = 0;
    bool checkedAhead = false;  // its signature's check was asked of VerifyingAhead
};

class ReceivingAhead {
  public:
    // `transport` must outlive this; messages are taken for `profile` into at most `capacity` bytes,
    // without waiting. `stopRequested` may be empty. With `verify` false (the check turned off)
    // nothing is taken ahead.
    ReceivingAhead(transport::Transport& transport, std::string_view profile, std::size_t capacity,
                   std::function<bool()> stopRequested, bool verify);

    // The next message of the batch: the first taken ahead, or, when none is, taken now into
    // `buffer` (after asking `stopRequested`). `left`: the messages the batch may still take, this one
    // among them; `bytesLeft`: the bytes it may still take before it is full. Then as many more are
    // taken ahead as the batch may take after this one (see above).
    TakenMessage Next(std::string& buffer, std::size_t left, std::size_t bytesLeft);
    // Where the check of `taken`'s signature was asked ahead of its turn: for GetMessageHead.
    transport::VerifyingAhead* CheckOf(const TakenMessage& taken) {
        return taken.checkedAhead ? &verifier_ : nullptr;
    }
    // How many messages are taken ahead and not yet handed to the pass: none once a batch ended
    // as it should.
    std::size_t Waiting() const { return ahead_.size(); }
    // The batch was put back: what was taken ahead went with it.
    void Drop();

  private:
    struct Ahead {
        TakenMessage taken;
        std::vector<std::string> told;  // the transport's "exp" entries of its taking
    };
    // Whether a batch goes on after `taken` at its turn, as far as the taking tells.
    static bool Continues(const TakenMessage& taken) { return taken.result == 0 && taken.backoutCount == 0; }
    void TakeAhead(std::size_t room, std::size_t bytesLeft);

    transport::Transport& transport_;
    std::string profile_;
    std::size_t capacity_;
    std::function<bool()> stopRequested_;
    bool verify_;
    std::deque<Ahead> ahead_;
    transport::VerifyingAhead verifier_;
};

}  // namespace download
