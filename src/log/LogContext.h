#pragma once
// Where the station's day log and record file lie: the home directory and the log module name are
// the settings' HomeDir and LogModuleName, handed in by the caller because the logs come before the
// settings in the build.
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace logs {

struct LogContext {
    std::string homeDir;  // with or without its trailing separator
    std::string module;   // the log module name (SystemName of the settings)
    const platform::Clock* clock = &platform::DefaultClock();
};

// The home directory of `ctx` with a trailing separator.
std::string HomePrefix(const LogContext& ctx);

// Today's day log of the module: home + "log/" + module + "/" + module + YYYYMMDD + ".log"
// (platform::HomeLayout, as every path below).
std::string DayLogPath(const LogContext& ctx);
// Today's record file: home + "log/" + module + "/" + module + YYYYMMDD + "_file.log".
std::string RecordFilePath(const LogContext& ctx);

}  // namespace logs
