/*
 * Converts a local calendar time to stored seconds and back, keeping milliseconds in a separate
 * field because time_t counts whole seconds here.
 */
#include "platform/FixedClock.h"

namespace platform {

void FixedClock::SetLocal(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Negative lets mktime decide whether daylight saving applies.
    tm.tm_isdst = -1;
    now_ = std::mktime(&tm);
    millisecond_ = millisecond;
}

LocalTime FixedClock::LocalNow() const {
    LocalTime lt = ToLocal(now_);
    lt.millisecond = millisecond_;
    return lt;
}

}  // namespace platform
