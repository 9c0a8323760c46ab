#include "log/CheckLog.h"

#include <cerrno>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/StringFormat.h"

namespace logs {

std::string CheckLogPath(std::string_view homeDir, const platform::Clock& clock) {
    return platform::HomeLayout(homeDir).CheckLog(clock.LocalNow());
}

void WriteCheckLog(std::string_view homeDir, const platform::Clock& clock, std::string_view text) {
    platform::LocalTime t = clock.LocalNow();
    const platform::HomeLayout home(homeDir);
    std::string path = home.CheckLog(t);
    std::string line =
        Format("系统时间%02d%02d%02d - ", t.hour, t.minute, t.second) + std::string(text) + "\r\n";
    int e = platform::AppendToFile(path, line);
    if (e == ENOENT && platform::CreateDirectories(home.LogDir()) == 0)
        e = platform::AppendToFile(path, line);
    if (e != 0) HVLog("exp", "ERR: 在打开ChkLog日志文件时出错！该日志文件路径名：%s", path.c_str());
}

}  // namespace logs
