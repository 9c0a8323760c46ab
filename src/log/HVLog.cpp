#include "log/HVLog.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "log/OpenLogFile.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/StringFormat.h"

namespace logs {
namespace {

// A module's day log: its file, and its path and directory for the day they were made for.
struct ModuleLog {
    OpenLogFile file;
    int year = 0, month = 0, day = 0;
    std::string path, dir;
};

struct LoggerState {
    std::mutex lock;
    std::string home;
    const platform::Clock* clock = &platform::DefaultClock();
    std::map<std::string, ModuleLog, std::less<>> logs;  // by module
};

LoggerState& State() {
    static LoggerState state;
    return state;
}

std::string HomePrefix(std::string_view homeDir) {
    return platform::HomeLayout(homeDir).Root();
}

}  // namespace

void HVLogConfigure(std::string_view homeDir, const platform::Clock& clock) {
    LoggerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.home = std::string(homeDir);
    s.clock = &clock;
    s.logs.clear();
}

std::string HVLogHome() {
    LoggerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return HomePrefix(s.home);
}

std::string DayLogFile(std::string_view homeDir, std::string_view module, const platform::Clock& clock) {
    return platform::HomeLayout(homeDir).DayLog(module, clock.LocalNow());
}

int VHVLog(std::string_view module, const char* format, va_list args) {
    std::string text = FormatV(format, args);
    LoggerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    platform::LocalTime t = s.clock->LocalNow();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d ", t.hour, t.minute, t.second);
    // an entry is one line: a line end inside the text would split it for the reader
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string line = prefix + text + "\r\n";
    auto it = s.logs.find(module);
    if (it == s.logs.end()) it = s.logs.emplace(std::string(module), ModuleLog{}).first;
    ModuleLog& log = it->second;
    if (log.path.empty() || log.year != t.year || log.month != t.month || log.day != t.day) {
        const platform::HomeLayout home(s.home);
        log.path = home.DayLog(module, t);
        log.dir = home.ModuleLogDir(module);
        log.year = t.year, log.month = t.month, log.day = t.day;
    }
    int e = log.file.Write(log.dir, log.path, line, s.clock->TickCount());
    if (e != 0) {
        std::fprintf(stderr, "log: cannot write %s: %s\n", log.path.c_str(), platform::ErrorText(e).c_str());
        return -1;
    }
    return 0;
}

}  // namespace logs

int HVLog(const char* module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = logs::VHVLog(module ? module : "", format, args);
    va_end(args);
    return r;
}
