#pragma once
// A clock that stands still until moved; for tests and for replaying a day.
#include "platform/Clock.h"

namespace platform {

class FixedClock final : public Clock {
  public:
    explicit FixedClock(std::time_t t = 0) : now_(t) {}
    // Sets the clock to a local calendar time (interpreted in the process's time zone).
    void SetLocal(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
    void Set(std::time_t t) { now_ = t; }
    void Advance(std::time_t seconds) {
        now_ += seconds;
        tick_ += static_cast<std::uint64_t>(seconds) * 1000;
    }
    void AdvanceMs(std::uint64_t ms) { tick_ += ms; }

    std::time_t Now() const override { return now_; }
    LocalTime LocalNow() const override;
    std::uint64_t TickCount() const override { return tick_; }

  private:
    std::time_t now_;
    int millisecond_ = 0;
    std::uint64_t tick_ = 0;
};

}  // namespace platform
