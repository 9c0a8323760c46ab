#include "transport/SigningAhead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace transport {
namespace {

// How long a side looks for what it waits for before it sleeps: a signature and the work beside it
// take tens of microseconds each, and waking a sleeping thread can take as long again, which would
// spend what the overlap saves. A commit's wait for the disk is longer, and then the worker sleeps.
constexpr std::chrono::microseconds kLookBeforeSleeping{200};

// Looks at `ready` (with the lock held only for each look) until it holds or the time is up, and
// then sleeps on `changed` until it holds. Returns with the lock held.
template <typename Ready>
void WaitFor(std::unique_lock<std::mutex>& g, std::condition_variable& changed, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
    for (int i = 1; !ready(); ++i) {
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            changed.wait(g, ready);
            return;
        }
        g.unlock();
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        g.lock();
    }
}

// How many threads ask the card: one unless it signs concurrently and the machine has the processors.
unsigned SignersFor(const CardSigner& signer) {
    unsigned cores = std::thread::hardware_concurrency();
    if (!signer.SignsConcurrently() || cores <= 2) return 1;
    return std::min(kMaxSigners, cores - 1);  // one processor for the pass itself
}

}  // namespace

// hardware_concurrency is 0 when it cannot tell: then it is taken to be more than one
SigningAhead::SigningAhead(CardSigner& signer)
    : signer_(signer), sideBySide_(std::thread::hardware_concurrency() != 1), signers_(SignersFor(signer)) {}

SigningAhead::~SigningAhead() {
    if (threads_.empty()) return;
    {
        std::unique_lock<std::mutex> g(lock_);
        WaitIdle(g);
        jobs_.clear();
        next_ = 0;
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool SigningAhead::Start(std::string_view data, std::size_t capacity) {
    if (!sideBySide_ || !signer_.EnvironmentOpen()) return false;
    while (threads_.size() < signers_) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            if (threads_.empty()) return false;  // every signature is made at its turn then
            break;
        }
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        if (jobs_.size() >= kMaxSignaturesAhead ||
            (!jobs_.empty() && bytes_ + data.size() > kMaxBytesSignedAhead))
            return false;
        jobs_.push_back(Job{std::string(data), capacity, {}, false});
        bytes_ += data.size();
    }
    changed_.notify_all();
    return true;
}

std::size_t SigningAhead::Waiting() const {
    std::lock_guard<std::mutex> g(lock_);
    return jobs_.size();
}

void SigningAhead::WaitIdle(std::unique_lock<std::mutex>& g) {
    WaitFor(g, changed_, [this] { return working_ == 0; });
}

std::optional<CardAnswer> SigningAhead::Take(std::string_view data) {
    std::unique_lock<std::mutex> g(lock_);
    if (jobs_.empty()) return std::nullopt;
    if (data != jobs_.front().data || !signer_.EnvironmentOpen()) {
        // not the message the pass sends now: nothing asked for ahead is of use any more
        WaitIdle(g);
        jobs_.clear();
        next_ = bytes_ = 0;
        return std::nullopt;
    }
    WaitFor(g, changed_, [this] { return jobs_.front().done; });
    CardAnswer answer = std::move(jobs_.front().answer);
    bytes_ -= jobs_.front().data.size();
    jobs_.pop_front();
    --next_;
    return answer;
}

void SigningAhead::Drop() {
    std::unique_lock<std::mutex> g(lock_);
    // the signatures not taken up yet are never asked of the card; the one being made is waited for
    next_ = std::min(next_, jobs_.size());
    jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(next_), jobs_.end());
    WaitIdle(g);
    jobs_.clear();
    next_ = bytes_ = 0;
}

void SigningAhead::Work() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        WaitFor(g, changed_, [this] { return stop_ || next_ < jobs_.size(); });
        if (stop_) return;
        Job& job = jobs_[next_++];  // a deque's elements stay where they are while others come and go
        ++working_;
        g.unlock();
        CardAnswer answer = signer_.SignAhead(job.data, job.capacity);
        g.lock();
        job.answer = std::move(answer);
        job.done = true;
        --working_;
        changed_.notify_all();
    }
}

}  // namespace transport
