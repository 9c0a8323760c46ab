#include "transport/VerifyingAhead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "transport/Signature.h"

namespace transport {
namespace {

// How long a thread without work looks for more before it sleeps: a check takes tens of
// microseconds and the pass asks for the next one about as often, while waking a sleeping thread
// costs the pass a system call each time. Between batches (a commit waits for the disk) they sleep.
constexpr std::chrono::microseconds kLookBeforeSleeping{200};

std::string_view UpToNul(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

std::size_t ThreadsFor(std::size_t asked) {
    if (asked > 0) return std::min(asked, kMaxVerifyThreads);
    // hardware_concurrency is 0 when it cannot tell: then one thread
    unsigned processors = std::thread::hardware_concurrency();
    if (processors == 0) return 1;
    return std::min<std::size_t>(processors - 1, kMaxVerifyThreads);
}

// The check the transport library makes (HvLibrary::HVVerifySign): the text is base64 of a DER
// signature over `data` by the certificate's key.
bool Verified(VerifyKey& key, const std::string& certificate, std::string_view signature,
              std::string_view data) {
    auto der = Base64Decode(UpToNul(signature));
    if (!der) return false;
    std::string why;
    if (!key.LoadedFrom(certificate) && key.Load(certificate, why) != kVerifyOk) return false;
    return key.Verify(UpToNul(data), *der, why) == kVerifyOk;
}

}  // namespace

VerifyingAhead::VerifyingAhead(std::size_t threads) : threads_(ThreadsFor(threads)) {}

VerifyingAhead::~VerifyingAhead() {
    {
        std::lock_guard<std::mutex> g(lock_);
        jobs_.clear();
        next_ = 0;
        untaken_ = 0;
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : pool_) t.join();
}

bool VerifyingAhead::Start(std::shared_ptr<const std::string> certificate, std::string_view signature,
                           std::string_view data) {
    if (threads_ == 0 || !certificate) return false;
    while (pool_.size() < threads_) {
        try {
            pool_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            if (pool_.empty()) return false;  // every check is made at its turn then
            break;
        }
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (jobs_.size() >= kMaxVerifiedAhead) return false;
        auto job = std::make_shared<Job>();
        job->certificate = std::move(certificate);
        job->signature.assign(signature);
        job->data.assign(data);
        jobs_.push_back(std::move(job));
        untaken_ = jobs_.size() - next_;
        wake = sleepers_ > 0;
    }
    if (wake) work_.notify_one();
    return true;
}

std::size_t VerifyingAhead::Waiting() const {
    std::lock_guard<std::mutex> g(lock_);
    return jobs_.size();
}

std::optional<VerifiedAhead> VerifyingAhead::Take(std::string_view signature, std::string_view data) {
    std::unique_lock<std::mutex> g(lock_);
    if (jobs_.empty()) return std::nullopt;
    if (jobs_.front()->signature != signature || jobs_.front()->data != data) {
        // not the message at its turn now: nothing asked for ahead is of use any more
        jobs_.clear();
        next_ = 0;
        untaken_ = 0;
        return std::nullopt;
    }
    std::shared_ptr<Job> job = jobs_.front();
    if (!job->done) {
        taking_ = true;
        done_.wait(g, [&] { return job->done; });
        taking_ = false;
    }
    jobs_.pop_front();
    --next_;  // the job was taken up, so next_ was past it
    return VerifiedAhead{job->certificate, job->verified};
}

void VerifyingAhead::Drop() {
    std::lock_guard<std::mutex> g(lock_);
    jobs_.clear();
    next_ = 0;
    untaken_ = 0;
}

void VerifyingAhead::Work() {
    VerifyKey key;  // each thread its own: a loaded key is not shared between threads
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
        for (int i = 1; untaken_.load(std::memory_order_relaxed) == 0; ++i) {
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> g(lock_);
            if (!stop_ && next_ == jobs_.size()) {
                ++sleepers_;
                work_.wait(g, [this] { return stop_ || next_ < jobs_.size(); });
                --sleepers_;
            }
            if (stop_) return;
            job = jobs_[next_++];
            untaken_ = jobs_.size() - next_;
        }
        bool verified = Verified(key, *job->certificate, job->signature, job->data);
        bool tell;
        {
            std::lock_guard<std::mutex> g(lock_);
            job->verified = verified;
            job->done = true;
            tell = taking_;
        }
        if (tell) done_.notify_all();
    }
}

}  // namespace transport
