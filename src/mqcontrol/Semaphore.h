#pragma once
// A counting semaphore with the semantics the monitor's handshake was written against: a release
// beyond the maximum count is refused (not undefined), and a wait can be bounded.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mqcontrol {

class Semaphore {
  public:
    Semaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds one token; false when the count is already at its maximum (nothing changes then).
    bool Release() {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (count_ >= maximum_) return false;
            ++count_;
        }
        changed_.notify_one();
        return true;
    }
    // Takes a token if one is there; never blocks.
    bool TryAcquire() {
        std::lock_guard<std::mutex> g(lock_);
        if (count_ == 0) return false;
        --count_;
        return true;
    }
    // Takes a token, waiting at most `timeout`; false on timeout.
    bool AcquireFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> g(lock_);
        if (!changed_.wait_for(g, timeout, [this] { return count_ > 0; })) return false;
        --count_;
        return true;
    }
    int Count() const {
        std::lock_guard<std::mutex> g(lock_);
        return count_;
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int count_;
    const int maximum_;
};

}  // namespace mqcontrol
