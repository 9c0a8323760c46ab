/*
 * Turns a clock's local time into fixed-width, zero-padded text, so texts of one form sort by
 * local time as plain strings.
 */
#include "log/TimeText.h"

#include <cstdio>

namespace logs {
namespace {

// 7:08:09 on 5 March 2024 becomes 2024/03/05-07:08:09.
std::string Stamp(const platform::LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d-%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

}  // namespace

std::string FormatNow(const platform::Clock& clock) {
    return Stamp(clock.LocalNow());
}

std::string FormatTime(const platform::Clock& clock, std::time_t t) {
    return Stamp(clock.ToLocal(t));
}

std::string FormatToday(const platform::Clock& clock) {
    platform::LocalTime t = clock.LocalNow();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
    return buf;
}

}  // namespace logs
