// The stop request on Windows: the console's control events (Ctrl+C, Ctrl+Break, the console window
// closed, the user logging off or the system shutting down) and the service's stop request.
#include <windows.h>

#include <atomic>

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

}  // namespace

void CatchStopSignals() {
    ::SetConsoleCtrlHandler(&OnControlEvent, TRUE);
}

bool StopRequested() {
    return stopRequested;
}

void RequestStop() {
    stopRequested = true;
}

}  // namespace cli
