/*
 * Builds a platform::HomeLayout from the context's home directory on each call; the dated paths
 * also read ctx.clock, so it must not be null.
 */
#include "log/LogContext.h"

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"

namespace logs {

std::string HomePrefix(const LogContext& ctx) {
    return platform::HomeLayout(ctx.homeDir).Root();
}

std::string DayLogPath(const LogContext& ctx) {
    return platform::HomeLayout(ctx.homeDir).DayLog(ctx.module, ctx.clock->LocalNow());
}

std::string RecordFilePath(const LogContext& ctx) {
    return platform::HomeLayout(ctx.homeDir).RecordFile(ctx.module, ctx.clock->LocalNow());
}

}  // namespace logs
