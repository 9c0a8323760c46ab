#pragma once
// The checks of received signatures, made on threads of their own ahead of their messages' turn, so
// that a receive pass spends its own time and the checks' side by side instead of one after the
// other. A check ahead is the one the transport library makes (Signature.h's scheme against the
// certificate's key), over the certificate the station trusted for the pass; its answer is handed to
// Transport::ExpVerifySign at the message's turn, which takes a signature verified ahead as verified
// and asks the library itself for any other, so a failure is told at its turn in the same words as
// without the checks ahead.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace transport {

// The most checks asked for and not yet taken, and the most threads that make them.
inline constexpr std::size_t kMaxVerifiedAhead = 64;
inline constexpr std::size_t kMaxVerifyThreads = 4;

// What a check ahead answered, and against which certificate (its bytes, as trusted for the pass).
struct VerifiedAhead {
    std::shared_ptr<const std::string> certificate;
    bool verified = false;
};

class VerifyingAhead {
  public:
    // With `threads` threads at most (0: one fewer than the processors, at most kMaxVerifyThreads);
    // none on a machine of one processor, where every check is made at its turn.
    explicit VerifyingAhead(std::size_t threads = 0);
    VerifyingAhead(const VerifyingAhead&) = delete;
    VerifyingAhead& operator=(const VerifyingAhead&) = delete;
    // Forgets what was asked for and ends the threads after the checks they make.
    ~VerifyingAhead();

    // Asks for the check of `signature` (the signature field's text) over `data` against
    // `certificate`, behind those asked for already. False, and nothing asked, without threads to
    // make it (none could be had) or when kMaxVerifiedAhead checks wait already.
    bool Start(std::shared_ptr<const std::string> certificate, std::string_view signature,
               std::string_view data);
    // Whether checks can be made ahead at all (false on one processor).
    bool HasThreads() const { return threads_ > 0; }
    // How many checks are asked for and not yet taken.
    std::size_t Waiting() const;
    // The answer of the first check asked for and not yet taken, once it is made, when `signature` and
    // `data` are exactly what it was asked for; nothing when none was asked for. For other bytes,
    // nothing, and everything asked for is forgotten.
    std::optional<VerifiedAhead> Take(std::string_view signature, std::string_view data);
    // Forgets everything asked for (checks being made finish unseen).
    void Drop();

  private:
    struct Job {
        std::shared_ptr<const std::string> certificate;
        std::string signature, data;
        bool verified = false;
        bool done = false;
    };

    void Work();

    const std::size_t threads_;
    mutable std::mutex lock_;
    std::condition_variable work_;           // a job came or the end
    std::condition_variable done_;           // a job was made
    std::deque<std::shared_ptr<Job>> jobs_;  // in the order asked for
    std::size_t next_ = 0;                   // the first of jobs_ no thread has taken up
    std::atomic<std::size_t> untaken_{0};    // jobs_.size() - next_, looked at without the lock
    int sleepers_ = 0;                       // threads waiting on work_
    bool taking_ = false;                    // Take waits on done_
    bool stop_ = false;
    std::vector<std::thread> pool_;  // started with the first check asked for
};

}  // namespace transport
