#include "log/HVLog.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "log/OpenLogFile.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"

namespace logs {
namespace {

// How many HeldEntries scopes of this thread are open.
thread_local int heldDepth = 0;

// A module's day log: its file, its path and directory for the day they were made for, and the lines
// held for it, all of that day.
struct ModuleLog {
    OpenLogFile file;
    int year = 0, month = 0, day = 0;
    std::string path, dir;
    std::string held;
};

// Writes the lines held for `log` in one write and forgets them; they are lost if it fails, since a
// second try could put part of them in twice. 0 or the error.
int WriteHeld(ModuleLog& log, std::uint64_t tick) {
    if (log.held.empty()) return 0;
    int e = log.file.Write(log.dir, log.path, log.held, tick);
    log.held.clear();
    if (e != 0)
        std::fprintf(stderr, "log: cannot write %s: %s\n", log.path.c_str(), platform::ErrorText(e).c_str());
    return e;
}

struct LoggerState {
    std::mutex lock;
    std::string home;
    const platform::Clock* clock = &platform::DefaultClock();
    std::uint64_t tick = 0;  // of the last entry; the clock may be gone when the process ends
    std::map<std::string, ModuleLog, std::less<>> logs;  // by module

    void WriteAllHeld() {
        for (auto& [module, log] : logs) WriteHeld(log, tick);
    }
    // a normal end of the process: what a pass still holds is not lost
    ~LoggerState() { WriteAllHeld(); }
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
    s.WriteAllHeld();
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

namespace {

// Formats the entry's text straight behind the lines held for its file: once into room for a common
// entry, and a second time only when it is longer. Returns false when the text cannot be formatted
// (nothing is appended then).
bool AppendFormatted(std::string& held, const char* format, va_list args) {
    constexpr std::size_t kFirstRoom = 1024;
    const std::size_t at = held.size();
    held.resize(at + kFirstRoom);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(held.data() + at, kFirstRoom, format, copy);
    va_end(copy);
    if (n < 0) {
        held.resize(at);
        return false;
    }
    if (static_cast<std::size_t>(n) >= kFirstRoom) {
        held.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(held.data() + at, static_cast<std::size_t>(n) + 1, format, args);
    }
    held.resize(at + static_cast<std::size_t>(n));
    return true;
}

}  // namespace

int VHVLog(std::string_view module, const char* format, va_list args) {
    LoggerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    platform::LocalTime t = s.clock->LocalNow();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d ", t.hour, t.minute, t.second);
    auto it = s.logs.find(module);
    if (it == s.logs.end()) it = s.logs.emplace(std::string(module), ModuleLog{}).first;
    ModuleLog& log = it->second;
    s.tick = s.clock->TickCount();
    if (log.path.empty() || log.year != t.year || log.month != t.month || log.day != t.day) {
        WriteHeld(log, s.tick);  // the lines of the day before go to its file
        const platform::HomeLayout home(s.home);
        log.path = home.DayLog(module, t);
        log.dir = home.ModuleLogDir(module);
        log.year = t.year, log.month = t.month, log.day = t.day;
    }
    std::string& held = log.held;
    const std::size_t textAt = held.append(prefix).size();
    AppendFormatted(held, format, args);  // a text that cannot be formatted leaves the time alone
    // an entry is one line: a line end inside the text would split it for the reader
    while (held.size() > textAt && (held.back() == '\n' || held.back() == '\r')) held.pop_back();
    held.append("\r\n");
    if (heldDepth > 0 && held.size() < kHeldEntriesBound) return 0;
    return WriteHeld(log, s.tick) == 0 ? 0 : -1;
}

HeldEntries::HeldEntries() {
    ++heldDepth;
}

HeldEntries::~HeldEntries() {
    if (--heldDepth == 0) BatchEnded();
}

void HeldEntries::BatchEnded() {
    LoggerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.tick = s.clock->TickCount();
    s.WriteAllHeld();
}

}  // namespace logs

int HVLog(const char* module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = logs::VHVLog(module ? module : "", format, args);
    va_end(args);
    return r;
}
