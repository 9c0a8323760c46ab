/*
 * Reads the wall clock and the steady clock and breaks instants into local calendar fields.
 * LocalNow sends whole seconds through ToLocal and adds the milliseconds of the same reading.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

LocalTime Clock::ToLocal(std::time_t t) const {
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes 2024, month
    // 1.
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    return lt;
}

std::time_t SystemClock::Now() const {
    return std::time(nullptr);
}

LocalTime SystemClock::LocalNow() const {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    LocalTime lt = ToLocal(static_cast<std::time_t>(ms / 1000));
    lt.millisecond = static_cast<int>(ms % 1000);
    return lt;
}

// Steady clock, so setting the system time cannot bend a measured interval.
std::uint64_t SystemClock::TickCount() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

const Clock& DefaultClock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace platform
