// The stop request on Windows: the console's control events (Ctrl+C, Ctrl+Break, the console window
// closed, the user logging off or the system shutting down), and a named event another program (the
// service) sets, since a program without a console cannot be sent a control event.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "cli/StopSignal.h"

namespace cli {
namespace {

std::atomic<bool> stopRequested{false};

BOOL WINAPI OnControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stopRequested = true;
            return TRUE;  // handled: the pass in hand ends, then the command returns
        default:
            return FALSE;
    }
}

std::wstring StopEventName(int processId) {
    return L"Local\\station-stop-" + std::to_wstring(processId);
}

}  // namespace

void CatchStopSignals() {
    ::SetConsoleCtrlHandler(&OnControlEvent, TRUE);
    static HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE,
                                         StopEventName(static_cast<int>(::GetCurrentProcessId())).c_str());
    static std::atomic<bool> watching{false};
    if (event && !watching.exchange(true)) {
        std::thread([] {
            if (::WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) stopRequested = true;
        }).detach();
    }
}

bool StopRequested() {
    return stopRequested;
}

void RequestStop() {
    stopRequested = true;
}

bool SignalStop(int processId) {
    HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, StopEventName(processId).c_str());
    if (!event) return false;
    bool set = ::SetEvent(event) != FALSE;
    ::CloseHandle(event);
    return set;
}

}  // namespace cli
