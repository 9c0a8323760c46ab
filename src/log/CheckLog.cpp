#include "log/CheckLog.h"

#include <cerrno>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/StringFormat.h"

namespace logs {
namespace {

std::string LogDir() {
    return platform::GetCurrentDirectory() + platform::kPathSep + "log";
}

}  // namespace

std::string CheckLogPath(const platform::Clock& clock) {
    platform::LocalTime t = clock.LocalNow();
    return LogDir() + platform::kPathSep + Format("chklog%d%02d%02d.log", t.year, t.month, t.day);
}

void WriteCheckLog(const platform::Clock& clock, std::string_view text) {
    platform::LocalTime t = clock.LocalNow();
    std::string path = CheckLogPath(clock);
    std::string line =
        Format("系统时间%02d%02d%02d - ", t.hour, t.minute, t.second) + std::string(text) + "\r\n";
    int e = platform::AppendToFile(path, line);
    if (e == ENOENT && platform::CreateDirectories(LogDir()) == 0) e = platform::AppendToFile(path, line);
    if (e != 0) HVLog("exp", "ERR: 在打开ChkLog日志文件时出错！该日志文件路径名：%s", path.c_str());
}

}  // namespace logs
