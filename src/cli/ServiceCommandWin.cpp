// stationctl service: `stationctl run` as a Windows service, through the service control manager.
// install registers a service that starts "stationctl.exe service run --home DIR" (a service starts
// in the system directory, so the station's home travels on its command line); the service control
// manager then calls `service run`, which starts `stationctl run` in the home with its output appended
// to log/service.log, and ends it after the pass in hand when a stop request comes.
// A service gets the service manager's environment, not the console's: install records the station's
// variables as they are set where it runs (a demo home's station.cmd, an operator's console) in the
// service's key, Parameters\Environment (REG_MULTI_SZ, NAME=VALUE), and the service hands them to run.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/Command.h"
#include "cli/StopSignal.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/ProgramPath.h"
#include "platform/StationEnvironment.h"

namespace cli {
namespace {

constexpr const char* kDescription =
    "Runs 'stationctl run' as a Windows service (the service control manager's API).\n"
    "  install   registers the service: stationctl run in DIR (default: the current directory),\n"
    "            started by hand or, with --auto, when Windows starts; --with-mq as for run\n"
    "  remove    stops the service when it runs and removes it\n"
    "  start     starts it and waits until it runs\n"
    "  stop      asks it to stop (the pass in hand ends first) and waits until it stopped\n"
    "The service writes what run prints to log/service.log in its home. It does not see the console's\n"
    "environment: install records the station's variables set where it runs (HVT_HOME, STATION_*,\n"
    "MQSTANDIN_DATA, PATH; in a demo home run it through station.cmd) and the service runs with them.\n";

constexpr const char* kFooter =
    "Exit status: 0 done, 1 the service manager refused (the reason is printed), 2 usage error.\n";

constexpr const char* kDefaultName = "station";

std::wstring Wide(const std::string& gbk) {
    int n = ::MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& wide) {
    int n = ::WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                  nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

int Refused(const char* what) {
    DWORD code = ::GetLastError();
    char text[512] = "";
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                     sizeof text, nullptr);
    std::fprintf(stderr, "stationctl service: %s: error %lu %s", what, static_cast<unsigned long>(code),
                 text);
    if (text[0] == '\0') std::fputc('\n', stderr);
    return kExitFaults;
}

class ScHandle {
  public:
    explicit ScHandle(SC_HANDLE h) : h_(h) {}
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    ~ScHandle() {
        if (h_) ::CloseServiceHandle(h_);
    }
    SC_HANDLE Get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

  private:
    SC_HANDLE h_;
};

// Waits until the service's state is `wanted` (false after `seconds`, or when it cannot be asked).
bool WaitForState(SC_HANDLE service, DWORD wanted, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        SERVICE_STATUS status{};
        if (!::QueryServiceStatus(service, &status)) return false;
        if (status.dwCurrentState == wanted) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::wstring ProgramPathW() {
    std::wstring buf(32768, L'\0');
    buf.resize(::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size())));
    return buf;
}

std::wstring FullPath(const std::string& dir) {
    std::wstring w = Wide(dir);
    DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    full.resize(::GetFullPathNameW(w.c_str(), n, full.data(), nullptr));
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

using Variables = std::vector<std::pair<std::string, std::string>>;

// The variables a service must be given to find what a console finds: the station's own, the MQ
// stand-in's data directory, and PATH (where the queue manager's scripts find the MQ commands).
// Only those set (and not empty) here.
Variables VariablesSetHere() {
    std::vector<std::string> names = platform::StationVariableNames();
    names.push_back("MQSTANDIN_DATA");
    names.push_back("PATH");
    Variables set;
    for (const std::string& n : names)
        if (auto v = platform::GetEnv(n); v && !v->empty()) set.emplace_back(n, *v);
    return set;
}

std::wstring ParametersKey(const std::string& name) {
    return L"SYSTEM\\CurrentControlSet\\Services\\" + Wide(name) + L"\\Parameters";
}

// Writes the variables to the service's Parameters\Environment; false (GetLastError set) on failure.
bool RecordVariables(const std::string& name, const Variables& variables) {
    std::wstring block;
    for (const auto& [k, v] : variables) block += Wide(k) + L'=' + Wide(v) + L'\0';
    block += L'\0';
    HKEY key = nullptr;
    LSTATUS r = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ParametersKey(name).c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    if (r == ERROR_SUCCESS) {
        r = ::RegSetValueExW(key, L"Environment", 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(block.data()),
                             static_cast<DWORD>(block.size() * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    ::SetLastError(static_cast<DWORD>(r));
    return r == ERROR_SUCCESS;
}

// The variables install recorded for the service (none when it recorded none).
Variables RecordedVariables(const std::string& name) {
    Variables recorded;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ParametersKey(name).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return recorded;
    DWORD type = 0, size = 0;
    std::wstring block;
    if (::RegQueryValueExW(key, L"Environment", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
        block.resize(size / sizeof(wchar_t) + 1, L'\0');
        if (::RegQueryValueExW(key, L"Environment", nullptr, &type, reinterpret_cast<BYTE*>(block.data()),
                               &size) != ERROR_SUCCESS)
            block.clear();
    }
    ::RegCloseKey(key);
    for (std::size_t at = 0; at < block.size() && block[at] != L'\0';) {
        std::wstring entry(block.c_str() + at);
        at += entry.size() + 1;
        auto eq = entry.find(L'=', 1);
        if (eq != std::wstring::npos)
            recorded.emplace_back(Narrow(entry.substr(0, eq)), Narrow(entry.substr(eq + 1)));
    }
    return recorded;
}

int Install(const std::string& name, const std::string& home, bool withMq, bool autoStart) {
    std::wstring dir = FullPath(home.empty() ? std::string(".") : home);
    if (dir.find(L'"') != std::wstring::npos) {
        std::fprintf(stderr, "stationctl service: a '\"' in the home's path cannot be passed on\n");
        return kExitUsage;
    }
    std::wstring command = L"\"" + ProgramPathW() + L"\" service run --name \"" + Wide(name) +
                           L"\" --home \"" + dir + L"\"" + (withMq ? L" --with-mq" : L"");
    ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Refused("the service manager");
    std::wstring display = L"Station (" + Wide(name) + L")";
    ScHandle service(
        ::CreateServiceW(manager.Get(), Wide(name).c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                         SERVICE_WIN32_OWN_PROCESS, autoStart ? SERVICE_AUTO_START : SERVICE_DEMAND_START,
                         SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) return Refused("install");
    const Variables variables = VariablesSetHere();
    if (!RecordVariables(name, variables)) {
        int r = Refused("record the station's variables for the service");
        ::DeleteService(service.Get());  // not left installed without what it needs
        return r;
    }
    std::printf("service %s installed: runs stationctl run in %ls\n", name.c_str(), dir.c_str());
    std::string names;
    for (const auto& [k, v] : variables) names += " " + k;
    if (names.empty())
        std::printf("  with none of the station's variables (none is set here)\n");
    else
        std::printf("  with these variables as set here:%s\n", names.c_str());
    return kExitOk;
}

ScHandle OpenService(const std::string& name, DWORD access) {
    ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return ScHandle(nullptr);
    return ScHandle(::OpenServiceW(manager.Get(), Wide(name).c_str(), access));
}

int Stop(const std::string& name, bool quietIfStopped) {
    ScHandle service = OpenService(name, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!service) return Refused("open the service");
    SERVICE_STATUS status{};
    if (!::ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) {
        if (::GetLastError() == ERROR_SERVICE_NOT_ACTIVE) {
            if (!quietIfStopped) std::printf("service %s is not running\n", name.c_str());
            return kExitOk;
        }
        return Refused("stop");
    }
    // a pass in hand is finished first; a long receive may take a while
    if (!WaitForState(service.Get(), SERVICE_STOPPED, 300)) return Refused("wait for the stop");
    std::printf("service %s stopped\n", name.c_str());
    return kExitOk;
}

int Start(const std::string& name) {
    ScHandle service = OpenService(name, SERVICE_START | SERVICE_QUERY_STATUS);
    if (!service) return Refused("open the service");
    if (!::StartServiceW(service.Get(), 0, nullptr)) return Refused("start");
    if (!WaitForState(service.Get(), SERVICE_RUNNING, 60)) return Refused("wait for the start");
    std::printf("service %s running\n", name.c_str());
    return kExitOk;
}

int Remove(const std::string& name) {
    if (int r = Stop(name, true); r != kExitOk) return r;
    ScHandle service = OpenService(name, DELETE);
    if (!service) return Refused("open the service");
    if (!::DeleteService(service.Get())) return Refused("remove");
    std::printf("service %s removed\n", name.c_str());
    return kExitOk;
}

// --- the service itself, as the service control manager runs it

struct ServiceState {
    std::wstring name;
    std::string nameText;  // as given, GBK
    std::string home;
    bool withMq = false;
    SERVICE_STATUS_HANDLE handle = nullptr;
    SERVICE_STATUS status{};
    int exitCode = kExitOk;
} g_service;

void Report(DWORD state, DWORD exitCode = NO_ERROR) {
    g_service.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_service.status.dwCurrentState = state;
    g_service.status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    g_service.status.dwWin32ExitCode = exitCode == NO_ERROR ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    g_service.status.dwServiceSpecificExitCode = exitCode;
    g_service.status.dwWaitHint = state == SERVICE_STOP_PENDING ? 300000 : 0;
    ::SetServiceStatus(g_service.handle, &g_service.status);
}

std::atomic<bool> g_stopAsked{false};

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        Report(SERVICE_STOP_PENDING);
        g_stopAsked = true;
        return NO_ERROR;
    }
    return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

// The service runs `stationctl run` as a child in the home, its output appended to log/service.log
// (a service has no console, and the C runtime's standard streams stay closed in one), and passes a
// stop request on to it as run hears one: it ends after the pass in hand.
void WINAPI ServiceMain(DWORD, wchar_t**) {
    g_service.handle = ::RegisterServiceCtrlHandlerExW(g_service.name.c_str(), &OnControl, nullptr);
    if (!g_service.handle) return;
    Report(SERVICE_START_PENDING);
    std::string home = g_service.home;
    while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.pop_back();
    platform::CreateDirectories(home + "/log");
    platform::ProcessSpec spec;
    spec.argv = {platform::ProgramPath(), "run"};
    if (g_service.withMq) spec.argv.push_back("--with-mq");
    spec.workingDirectory = home;
    spec.environment = RecordedVariables(g_service.nameText);
    spec.outputFile = home + "/log/service.log";
    platform::Process run;
    if (run.Start(spec) != 0) {
        Report(SERVICE_STOPPED, kExitUsage);
        return;
    }
    Report(SERVICE_RUNNING);
    bool passedOn = false;
    int code = kExitOk;
    while (run.Wait(200, code) == ETIMEDOUT) {
        // run may not have set up its stop event yet when the request comes: asked again until it hears
        if (g_stopAsked && !passedOn) passedOn = SignalStop(run.Pid());
    }
    g_service.exitCode = code;
    Report(SERVICE_STOPPED, static_cast<DWORD>(code));
}

int RunAsService(const std::string& name, const std::string& home, bool withMq) {
    g_service.name = Wide(name);
    g_service.nameText = name;
    g_service.home = home;
    g_service.withMq = withMq;
    SERVICE_TABLE_ENTRYW table[] = {{g_service.name.data(), &ServiceMain}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table)) {
        if (::GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            std::fprintf(stderr,
                         "stationctl service run: only the service manager starts this; use "
                         "'stationctl service start' (or 'stationctl run' in a console)\n");
        else
            Refused("the service dispatcher");
        return kExitUsage;
    }
    return g_service.exitCode;
}

struct Options {
    std::string action, name = kDefaultName, home;
    bool withMq = false, autoStart = false;
};

int Run(const Options& o) {
    if (o.withMq && o.action != "install" && o.action != "run") {
        std::fputs(
            "stationctl service: --with-mq goes with install only\n(stationctl service --help tells more)\n",
            stderr);
        return kExitUsage;
    }
    if (o.autoStart && o.action != "install") {
        std::fputs(
            "stationctl service: --auto goes with install only\n(stationctl service --help tells more)\n",
            stderr);
        return kExitUsage;
    }
    if (o.name.empty() || o.name.find_first_of("/\\\"") != std::string::npos) {
        std::fprintf(stderr, "stationctl service: '%s' is no service name\n", o.name.c_str());
        return kExitUsage;
    }
    if (o.action == "install") return Install(o.name, o.home, o.withMq, o.autoStart);
    if (o.action == "remove") return Remove(o.name);
    if (o.action == "start") return Start(o.name);
    if (o.action == "stop") return Stop(o.name, false);
    return RunAsService(o.name, o.home, o.withMq);  // "run": what the service control manager starts
}

RunFn Define(CLI::App& app) {
    auto o = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    app.add_option("ACTION", o->action, "install, remove, start or stop")
        ->required()
        ->check(CLI::IsMember({"install", "remove", "start", "stop", "run"}));
    app.add_option("--name", o->name, "the service's name (default: station)")->type_name("NAME");
    app.add_option("--home", o->home, "install: the station's home (default: the current directory)")
        ->type_name("DIR");
    app.add_flag("--with-mq", o->withMq,
                 "install: start the queue manager first, as stationctl run --with-mq");
    app.add_flag("--auto", o->autoStart, "install: start the service when Windows starts");
    return [o] { return Run(*o); };
}

const CommandRegistrar kRegistrar("service",
                                  "stationctl run as a Windows service: install, remove, start, stop",
                                  &Define);

}  // namespace
}  // namespace cli
