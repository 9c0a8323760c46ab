/*
 * Measures the quarantine and log directories against the station's byte limits and words the
 * day-log line for one that has reached its limit.
 */
#include "settings/SpaceLimits.h"

#include "platform/DirectorySize.h"
#include "platform/HomeLayout.h"
#include "platform/StringFormat.h"

namespace settings {

std::vector<SpaceUse> MeasureSpace(const Station& station, const std::string& quarantineDir) {
    std::vector<SpaceUse> uses = {
        {"隔离目录", quarantineDir, 0, station.QuarantineLimit},
        {"日志目录", platform::HomeLayout(station.HomeDir).Resolve("log"), 0, station.LogLimit},
    };
    // Without a limit the directory is not walked, so its used stays 0 whatever it holds.
    for (SpaceUse& use : uses)
        if (use.limit != 0) platform::DirectorySize(use.dir, use.used);
    return uses;
}

std::string OverLimitText(const SpaceUse& use) {
    return Format(
        "%s%s已有%llu字节，达到上限%llu字节（VOZUririv.ini [Limits]），本次不接收回执，回执留在队列中；"
        "请清理后再接收",
        use.what, use.dir.c_str(), static_cast<unsigned long long>(use.used),
        static_cast<unsigned long long>(use.limit));
}

}  // namespace settings
