// Starting programs on Windows with CreateProcessW: no shell, a hidden console (CREATE_NO_WINDOW),
// stdin from NUL and stdout and stderr appended to the output file. A batch script (.bat, .cmd) runs
// through cmd.exe /c, as Windows itself runs one; its arguments are quoted for cmd.exe, and an
// argument holding a character that cmd.exe would still expand or act on inside quotes ('"', '%',
// '!', a line end) is refused, so no outside text can change what the script runs. Every process is
// put in a job object of its own, so Terminate() reaches what a script starts as well, as a process
// group does on POSIX. What a handle does alike on every system is ProcessRun.cpp.
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Process.h"
#include "platform/WinApi.h"

namespace platform {
namespace {

struct Started {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
};

// The handles of the processes started and not yet waited for, by process id (the class holds the id
// only, as on POSIX).
std::mutex g_mutex;
std::map<pid_t, Started> g_started;

Started Find(pid_t pid) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_started.find(pid);
    return it == g_started.end() ? Started{} : it->second;
}

void Forget(pid_t pid) {
    Started s;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_started.find(pid);
        if (it == g_started.end()) return;
        s = it->second;
        g_started.erase(it);
    }
    ::CloseHandle(s.process);
    if (s.job) ::CloseHandle(s.job);
}

// Takes a process's handles out of the table (Windows reuses process ids soon after a process ended,
// so no entry may outlive its Process object).
Started Take(pid_t pid) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_started.find(pid);
    if (it == g_started.end()) return {};
    Started s = it->second;
    g_started.erase(it);
    return s;
}

// A process left running when its handle goes: its handles are closed once it ended.
void ReapInBackground(pid_t pid) {
    Started s = Take(pid);
    if (!s.process) return;
    std::thread([s] {
        ::WaitForSingleObject(s.process, INFINITE);
        ::CloseHandle(s.process);
        if (s.job) ::CloseHandle(s.job);
    }).detach();
}

bool EndsWithNoCase(const std::wstring& s, std::wstring_view tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (::towlower(s[s.size() - tail.size() + i]) != tail[i]) return false;
    return true;
}

bool IsBatch(const std::wstring& program) {
    return EndsWithNoCase(program, L".bat") || EndsWithNoCase(program, L".cmd");
}

// The program's full path: a path as given (with .exe, .bat or .cmd tried when it has no extension),
// a plain name looked up in the program's directory, the working directory and PATH.
std::wstring FindProgram(const std::string& name) {
    std::wstring w = win::Wide(name);
    for (auto& c : w)
        if (c == L'/') c = L'\\';
    for (const wchar_t* ext : {static_cast<const wchar_t*>(nullptr), L".exe", L".bat", L".cmd"}) {
        std::wstring buf(MAX_PATH, L'\0');
        DWORD n = ::SearchPathW(nullptr, w.c_str(), ext, static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n > buf.size()) {
            buf.resize(n);
            n = ::SearchPathW(nullptr, w.c_str(), ext, static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        }
        if (n == 0) continue;
        buf.resize(n);
        DWORD a = ::GetFileAttributesW(buf.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return buf;
    }
    return {};
}

// One argument as CommandLineToArgvW and the C runtime read it back.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// One argument for cmd.exe: in double quotes, where & | < > ^ ( ) are plain characters. What stays
// special inside quotes is refused.
bool AppendForCmd(std::wstring& line, const std::wstring& arg) {
    if (arg.find_first_of(L"\"%!\r\n") != std::wstring::npos) return false;
    line += L" \"" + arg + L"\"";
    return true;
}

std::wstring BuildEnvironment(const ProcessSpec& spec) {
    std::wstring block;
    if (wchar_t* env = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = env; *e; e += std::wcslen(e) + 1) {
            std::wstring entry = e;
            // entries such as "=C:=C:\dir" (a drive's directory) start with '=' and are kept
            auto eq = entry.find(L'=', 1);
            std::wstring name = entry.substr(0, eq);
            bool replaced = false;
            for (const auto& [k, v] : spec.environment)
                replaced = replaced || ::_wcsicmp(win::Wide(k).c_str(), name.c_str()) == 0;
            if (!replaced) block += entry + L'\0';
        }
        ::FreeEnvironmentStringsW(env);
    }
    for (const auto& [k, v] : spec.environment) block += win::Wide(k) + L'=' + win::Wide(v) + L'\0';
    block += L'\0';
    return block;
}

// Where the child's stdout and stderr go, as an inheritable handle: the output file opened for
// appending, the caller's own standard error (an inheritable copy of it), or the null device.
win::Handle OutputHandle(const std::string& outputFile, SECURITY_ATTRIBUTES& inherit) {
    if (outputFile == kCallersStandardError) {
        HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
        HANDLE copy = nullptr;
        if (own && own != INVALID_HANDLE_VALUE &&
            ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                              DUPLICATE_SAME_ACCESS))
            return win::Handle(copy);
        // a service or a program started detached has no standard error: nowhere, as /dev/null
    } else if (!outputFile.empty()) {
        return win::Handle(::CreateFileW(win::WidePath(outputFile).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    return win::Handle(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr));
}

int ExitCodeOf(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return -1;
    return static_cast<int>(code);
}

}  // namespace

void Process::LetGo() {
    if (pid_ > 0) ReapInBackground(pid_);
    pid_ = -1;
}

int Process::Start(const ProcessSpec& spec) {
    if (spec.argv.empty()) return EINVAL;
    std::wstring program = FindProgram(spec.argv[0]);
    if (program.empty()) return ENOENT;

    std::wstring application, line;
    if (IsBatch(program)) {
        wchar_t system[MAX_PATH];
        UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
        application = std::wstring(system, n) + L"\\cmd.exe";
        // /s: cmd.exe takes what follows /c as it stands, between the outer quotes
        line = L"cmd.exe /d /s /c \"";
        line += L"\"" + program + L"\"";
        for (std::size_t i = 1; i < spec.argv.size(); ++i)
            if (!AppendForCmd(line, win::Wide(spec.argv[i]))) return EINVAL;
        line += L"\"";
    } else {
        application = program;
        AppendQuoted(line, program);
        for (std::size_t i = 1; i < spec.argv.size(); ++i) AppendQuoted(line, win::Wide(spec.argv[i]));
    }

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    win::Handle in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
    win::Handle out = OutputHandle(spec.outputFile, inherit);
    if (!in.Valid() || !out.Valid()) return win::LastErrno();

    // only the three standard handles are inherited, not whatever else this process holds open
    HANDLE inherited[] = {in.Get(), out.Get()};
    SIZE_T attrSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    std::string attrStore(attrSize, '\0');
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrStore.data());
    if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize)) return win::LastErrno();
    ::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in.Get();
    si.StartupInfo.hStdOutput = out.Get();
    si.StartupInfo.hStdError = out.Get();
    si.lpAttributeList = attrs;

    std::wstring env = BuildEnvironment(spec);
    std::wstring cwd = spec.workingDirectory.empty() ? std::wstring() : win::Wide(spec.workingDirectory);
    for (auto& c : cwd)
        if (c == L'/') c = L'\\';
    PROCESS_INFORMATION pi{};
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                  CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT;
    BOOL ok = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, env.data(),
                               cwd.empty() ? nullptr : cwd.c_str(), &si.StartupInfo, &pi);
    ::DeleteProcThreadAttributeList(attrs);
    if (!ok) return win::LastErrno();

    // in its job before it runs, so nothing it starts escapes Terminate()
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job && !::AssignProcessToJobObject(job, pi.hProcess)) {
        ::CloseHandle(job);
        job = nullptr;
    }
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    pid_ = static_cast<pid_t>(pi.dwProcessId);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_started[pid_] = Started{pi.hProcess, job};
    return 0;
}

int Process::Wait(int timeoutMs, int& exitCode) {
    if (pid_ <= 0) return ECHILD;
    Started s = Find(pid_);
    if (!s.process) return ECHILD;
    DWORD r = ::WaitForSingleObject(s.process, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (r == WAIT_TIMEOUT) return ETIMEDOUT;
    if (r != WAIT_OBJECT_0) return win::LastErrno();
    exitCode = ExitCodeOf(s.process);
    Forget(pid_);
    pid_ = -1;
    return 0;
}

int Process::Terminate() {
    if (pid_ <= 0) return ECHILD;
    Started s = Find(pid_);
    if (!s.process) return ECHILD;
    // a console program is asked first (its Ctrl+Break handler runs, as SIGTERM's would), then ended
    int code = 0;
    if (::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_)) && Wait(2000, code) == 0)
        return 0;
    if (s.job)
        ::TerminateJobObject(s.job, 128 + 15);
    else
        ::TerminateProcess(s.process, 128 + 15);
    return Wait(-1, code);
}

}  // namespace platform
