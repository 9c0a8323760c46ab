#include "log/HVLog.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/AppendFile.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/StringFormat.h"

namespace logs {
namespace {

// How often, at most, the path of an open day log is looked up to see whether it was renamed away.
// Removing the file is seen at the next entry, by the open file itself.
constexpr std::uint64_t kPathCheckMs = 1000;

struct OpenLog {
    platform::AppendFile file;
    std::uint64_t checkedAt = 0;  // the clock's tick count when the path was last looked up
};

struct LoggerState {
    std::mutex lock;
    std::string home;
    const platform::Clock* clock = &platform::DefaultClock();
    std::map<std::string, OpenLog, std::less<>> files;  // by module
};

LoggerState& State() {
    static LoggerState state;
    return state;
}

std::string HomePrefix(std::string_view homeDir) {
    return platform::HomeLayout(homeDir).Root();
}

// Opens the day log at `path`, making its directory when it is missing; 0 or the error.
int OpenDayLog(OpenLog& log, const std::string& dir, const std::string& path, std::uint64_t tick) {
    log.checkedAt = tick;
    int e = log.file.Open(path);
    if (e == ENOENT && platform::CreateDirectories(dir) == 0) e = log.file.Open(path);
    return e;
}

// Appends one line to the module's day log at `path`, first opening it again when the day changed or
// the open file is no longer the one the path names; 0 or the error.
int WriteEntry(OpenLog& log, const std::string& dir, const std::string& path, std::string_view line,
               std::uint64_t tick) {
    bool reopen = !log.file.IsOpen() || log.file.Path() != path || !log.file.HasName();
    if (!reopen && tick - log.checkedAt >= kPathCheckMs) {
        log.checkedAt = tick;
        reopen = !log.file.StillAtPath();
    }
    if (reopen) {
        if (int e = OpenDayLog(log, dir, path, tick); e != 0) return e;
    }
    int e = log.file.Append(line);
    if (e != 0) log.file.Close();  // the next entry starts with a fresh open
    return e;
}

}  // namespace

void HVLogConfigure(std::string_view homeDir, const platform::Clock& clock) {
    LoggerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.home = std::string(homeDir);
    s.clock = &clock;
    s.files.clear();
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
    const platform::HomeLayout home(s.home);
    std::string path = home.DayLog(module, t);
    auto it = s.files.find(module);
    if (it == s.files.end()) it = s.files.emplace(std::string(module), OpenLog{}).first;
    int e = WriteEntry(it->second, home.ModuleLogDir(module), path, line, s.clock->TickCount());
    if (e != 0) {
        std::fprintf(stderr, "log: cannot write %s: %s\n", path.c_str(), platform::ErrorText(e).c_str());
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
