#include "log/HVLog.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
    bool drop = false;       // HVLogDrop
    std::map<std::string, ModuleLog, std::less<>> logs;  // by module
    // the module of the last entry: a pass writes most of its entries to one module
    std::string lastModule;
    ModuleLog* last = nullptr;

    ModuleLog& LogOf(std::string_view module) {
        if (last && module == lastModule) return *last;
        auto it = logs.find(module);
        if (it == logs.end()) it = logs.emplace(std::string(module), ModuleLog{}).first;
        lastModule.assign(module);
        return *(last = &it->second);
    }
    void Forget() {
        logs.clear();
        last = nullptr;
    }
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
    s.Forget();
}

void HVLogDrop(bool drop) {
    LoggerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.drop = drop;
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

// Appends "hh:mm:ss " as "%02d:%02d:%02d " writes it.
void AppendTime(std::string& held, const platform::LocalTime& t) {
    auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (!twoDigits(t.hour) || !twoDigits(t.minute) || !twoDigits(t.second)) {
        char prefix[16];  // cut as it always was for a clock out of range
        std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d ", t.hour, t.minute, t.second);
        held.append(prefix);
        return;
    }
    const char prefix[9] = {
        static_cast<char>('0' + t.hour / 10),   static_cast<char>('0' + t.hour % 10),   ':',
        static_cast<char>('0' + t.minute / 10), static_cast<char>('0' + t.minute % 10), ':',
        static_cast<char>('0' + t.second / 10), static_cast<char>('0' + t.second % 10), ' '};
    held.append(prefix, sizeof prefix);
}

template <typename Number>
void AppendNumber(std::string& held, Number value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    held.append(digits, end);
}

// Appends the text of a format made of plain characters, "%%", "%s", "%.*s", "%d" and "%zu" alone
// (what nearly every entry is made of: a message of a few KiB among them) without the C library's
// formatting, in one pass over the pieces. Returns false, with nothing appended and `args` untouched,
// for any other format and for a null string: vsnprintf then writes it as it always did.
bool AppendPlain(std::string& held, const char* format, va_list args) {
    const std::size_t at = held.size();
    va_list copy;
    va_copy(copy, args);
    bool plain = true;
    for (const char* f = format; plain && *f;) {
        const char* percent = std::strchr(f, '%');
        if (!percent) {
            held.append(f);
            break;
        }
        held.append(f, percent);
        f = percent + 1;
        if (*f == '%') {
            held += '%';
            ++f;
        } else if (*f == 's') {
            const char* text = va_arg(copy, const char*);
            if (!(plain = text != nullptr)) break;
            held.append(text);
            ++f;
        } else if (f[0] == '.' && f[1] == '*' && f[2] == 's') {
            const int precision = va_arg(copy, int);
            const char* text = va_arg(copy, const char*);
            if (!(plain = text != nullptr)) break;
            // no more than `precision` bytes are read: the text need not end in a NUL within them
            std::size_t n = 0;
            if (precision < 0)
                n = std::strlen(text);
            else
                while (n < static_cast<std::size_t>(precision) && text[n]) ++n;
            held.append(text, n);
            f += 3;
        } else if (*f == 'd') {
            AppendNumber(held, va_arg(copy, int));
            ++f;
        } else if (f[0] == 'z' && f[1] == 'u') {
            AppendNumber(held, va_arg(copy, std::size_t));
            f += 2;
        } else {
            plain = false;
        }
    }
    va_end(copy);
    if (!plain) held.resize(at);
    return plain;
}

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

// Escapes the control bytes but tabs of `text` from `from` on, in place (tabs split nothing).
void EscapeControlsFrom(std::string& text, std::size_t from) {
    auto control = [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; };
    std::size_t at = from;
    while (at < text.size() && !control(static_cast<unsigned char>(text[at]))) ++at;
    if (at == text.size()) return;
    std::string tail = text.substr(at);
    text.resize(at);
    for (unsigned char c : tail) {
        if (!control(c)) {
            text += static_cast<char>(c);
            continue;
        }
        static constexpr char kDigits[] = "0123456789ABCDEF";
        text += "\\x";
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
}

}  // namespace

int VHVLog(std::string_view module, const char* format, va_list args) {
    LoggerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.drop) return 0;
    platform::LocalTime t = s.clock->LocalNow();
    ModuleLog& log = s.LogOf(module);
    s.tick = s.clock->TickCount();
    if (log.path.empty() || log.year != t.year || log.month != t.month || log.day != t.day) {
        WriteHeld(log, s.tick);  // the lines of the day before go to its file
        const platform::HomeLayout home(s.home);
        log.path = home.DayLog(module, t);
        log.dir = home.ModuleLogDir(module);
        log.year = t.year, log.month = t.month, log.day = t.day;
    }
    std::string& held = log.held;
    AppendTime(held, t);
    const std::size_t textAt = held.size();
    // a text that cannot be formatted leaves the time alone
    if (!AppendPlain(held, format, args)) AppendFormatted(held, format, args);
    // an entry is one line: a line end inside the text would split it for the reader
    while (held.size() > textAt && (held.back() == '\n' || held.back() == '\r')) held.pop_back();
    // nor may a control byte inside it (from a message, a flat file, a name) start a line of its own
    // or drive the terminal of someone reading the file: it is written as \xHH
    EscapeControlsFrom(held, textAt);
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
