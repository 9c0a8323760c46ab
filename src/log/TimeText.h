#pragma once
// The time texts every log, record and file name of the station uses.
#include <ctime>
#include <string>

#include "platform/Clock.h"

namespace logs {

// Current local time as "YYYY/MM/DD-hh:mm:ss" (19 characters).
std::string FormatNow(const platform::Clock& clock);
// A given instant (seconds since 1970) in local time, same format.
std::string FormatTime(const platform::Clock& clock, std::time_t t);
// Current local date as "YYYYMMDD".
std::string FormatToday(const platform::Clock& clock);

}  // namespace logs
