#pragma once
// What the queue can make the station store: the quarantine (every untrusted message is kept whole)
// and the logs grow with what others send. Each has a limit in VOZUririv.ini, section [Limits]:
//   QuarantineLimitMiB=1024   LogLimitMiB=1024   (MiB; 0: no limit)
// Past a limit the receive pass takes no message (they wait on the queue, nothing is lost) and says
// so in the day log, and stationctl status is CRITICAL, until the operator makes room.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/SystemSettings.h"

namespace settings {

inline constexpr std::uint64_t kDefaultSpaceLimitMiB = 1024;

struct SpaceUse {
    const char* what;  // "隔离目录" or "日志目录"
    std::string dir;
    std::uint64_t used = 0, limit = 0;  // bytes; limit 0: none
    bool Over() const { return limit != 0 && used >= limit; }
};

// The quarantine directory `quarantineDir` and the home's log/ directory against the station's limits
// (Station::QuarantineLimit, LogLimit). A directory that cannot be walked counts what was seen.
std::vector<SpaceUse> MeasureSpace(const Station& station, const std::string& quarantineDir);

// The day-log line for a limit passed: names the directory, its size and its limit.
std::string OverLimitText(const SpaceUse& use);

}  // namespace settings
