/*
 * Adds stamped lines to the day's check log through one open file shared by the whole process.
 * Path and stamp come from the same clock reading, so a line written around midnight lands in the
 * file of the day it was stamped.
 */
#include "log/CheckLog.h"

#include <mutex>

#include "log/HVLog.h"
#include "log/OpenLogFile.h"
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
    static std::mutex lock;
    static OpenLogFile file;
    int e;
    {
        std::lock_guard<std::mutex> g(lock);
        e = file.Write(home.LogDir(), path, line, clock.TickCount());
    }
    // Reported after the lock is released, so other threads' check lines do not wait for the error
    // log.
    if (e != 0) HVLog("exp", "ERR: 在打开ChkLog日志文件时出错！该日志文件路径名：%s", path.c_str());
}

}  // namespace logs
