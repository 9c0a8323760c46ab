/*
 * Keeps a queue of messages taken early within the batch. Next hands out the front one, or takes
 * one itself when the queue is empty, then lets TakeAhead refill it while the batch may go on.
 * TakeAhead starts signature checks as it takes messages, and Drop clears both queue and checks.
 */
#include "download/ReceivingAhead.h"

#include <algorithm>

#include "log/HVLog.h"
#include "message/Header.h"
#include "message/MessageReading.h"

namespace download {

ReceivingAhead::ReceivingAhead(transport::Transport& transport, std::string_view profile,
                               std::size_t capacity, std::function<bool()> stopRequested, bool verify)
    : transport_(transport),
      profile_(profile),
      capacity_(capacity),
      stopRequested_(std::move(stopRequested)),
      verify_(verify) {}

TakenMessage ReceivingAhead::Next(std::string& buffer, std::size_t left, std::size_t bytesLeft) {
    TakenMessage taken;
    if (!ahead_.empty()) {
        taken = std::move(ahead_.front().taken);
        for (const std::string& line : ahead_.front().told)
            HVLog(transport::kExpLogModule, "%s", line.c_str());
        ahead_.pop_front();
    } else if (stopRequested_ && stopRequested_()) {
        taken.result = kTakenStopped;
        return taken;
    } else {
        taken.result = transport_.ExpReceiveData(buffer, capacity_, profile_, 1, &taken.id);
        taken.raw = std::move(buffer);
        buffer.clear();
        taken.backoutCount = transport_.ReceivedBackoutCount();
    }
    // With left 5 and bytesLeft 1000, a 400-byte message leaves 4 messages and 600 bytes. The size
    // comparison also keeps the unsigned subtraction from wrapping.
    if (Continues(taken) && left > 1 && bytesLeft > taken.raw.size())
        TakeAhead(left - 1, bytesLeft - taken.raw.size());
    return taken;
}

void ReceivingAhead::TakeAhead(std::size_t room, std::size_t bytesLeft) {
    std::shared_ptr<const std::string> certificate = transport_.TrustedCertificate();
    if (!verify_ || !certificate || !verifier_.HasThreads()) return;
    // Messages already waiting count against the same byte allowance.
    for (const Ahead& a : ahead_) {
        if (!Continues(a.taken)) return;  // the batch ends there
        bytesLeft -= std::min(bytesLeft, a.taken.raw.size());
    }
    // The limit covers those already waiting: with room 40 and 30 waiting, at most two more are
    // taken.
    while (ahead_.size() < std::min(room, kMaxReceivedAhead) && bytesLeft > 0) {
        Ahead a;
        if (stopRequested_ && stopRequested_()) {
            a.taken.result = kTakenStopped;
            ahead_.push_back(std::move(a));
            return;
        }
        // Points into the local `a`, so it must be reset before `a` is moved into the queue.
        transport_.TellLater(&a.told);
        a.taken.result = transport_.ExpReceiveData(a.taken.raw, capacity_, profile_, 1, &a.taken.id);
        transport_.TellLater(nullptr);
        a.taken.backoutCount = transport_.ReceivedBackoutCount();
        if (Continues(a.taken)) {
            // the same bytes GetMessageHead checks at the message's turn
            std::string_view text = std::string_view(a.taken.raw).substr(0, a.taken.raw.find('\0'));
            std::string signature = message::ReadHeadCopy(text).signature;
            if (!signature.empty())
                a.taken.checkedAhead = verifier_.Start(certificate, signature, message::SignedPart(text));
        }
        bool continues = Continues(a.taken);
        bytesLeft -= std::min(bytesLeft, a.taken.raw.size());
        // A message that ends the batch is queued too, so that Next reports its result in turn.
        ahead_.push_back(std::move(a));
        if (!continues) return;
    }
}

void ReceivingAhead::Drop() {
    ahead_.clear();
    verifier_.Drop();
}

}  // namespace download
