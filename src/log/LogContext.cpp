#include "log/LogContext.h"

#include "log/HVLog.h"
#include "log/TimeText.h"
#include "platform/FileSystem.h"

namespace logs {

std::string HomePrefix(const LogContext& ctx) {
    std::string home = ctx.homeDir.empty() ? platform::GetCurrentDirectory() : ctx.homeDir;
    if (home.empty() || home.back() != platform::kPathSep) home += platform::kPathSep;
    return home;
}

std::string DayLogPath(const LogContext& ctx) {
    return DayLogFile(HomePrefix(ctx), ctx.module, *ctx.clock);
}

std::string RecordFilePath(const LogContext& ctx) {
    return HomePrefix(ctx) + "log" + platform::kPathSep + ctx.module + platform::kPathSep + ctx.module +
           FormatToday(*ctx.clock) + "_" + "file" + ".log";
}

}  // namespace logs
