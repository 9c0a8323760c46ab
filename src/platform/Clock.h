#pragma once
// The station's view of time. Everything that stamps a file name, a log line or a record asks a
// Clock, so tests can stand at 23:59:59 or at a minute boundary.
#include <cstdint>
#include <ctime>

namespace platform {

struct LocalTime {
    int year = 1970, month = 1, day = 1;  // month 1..12
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;
    int weekday = 4;  // 0 = Sunday
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since 1970 (UTC), as time() gives.
    virtual std::time_t Now() const = 0;
    // Local calendar time of now, with milliseconds.
    virtual LocalTime LocalNow() const = 0;
    // Local calendar time of a given instant.
    virtual LocalTime ToLocal(std::time_t t) const;
    // Milliseconds since an arbitrary start; only differences mean anything.
    virtual std::uint64_t TickCount() const = 0;
};

// The machine's clock.
class SystemClock final : public Clock {
  public:
    std::time_t Now() const override;
    LocalTime LocalNow() const override;
    std::uint64_t TickCount() const override;
};

// Returns the process-wide system clock (used when no clock is injected).
const Clock& DefaultClock();

}  // namespace platform
