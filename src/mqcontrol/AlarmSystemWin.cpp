// The network alarm on Windows: "net send" is gone since Windows Vista; its successor msg.exe sends the
// message to every session ("*"), and with nobody logged in the alarm goes to the Application event
// log through eventcreate.exe. Arguments reach CreateProcessW in UTF-16, so the GBK text goes as it is.
#include <windows.h>
#include <wtsapi32.h>

#include "mqcontrol/AlarmSystem.h"
#include "mqcontrol/NetworkAlarm.h"

namespace mqcontrol {

bool OperatorLoggedIn() {
    WTS_SESSION_INFOW* sessions = nullptr;
    DWORD count = 0;
    if (!::WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) return false;
    bool found = false;
    for (DWORD i = 0; i < count && !found; ++i) found = sessions[i].State == WTSActive;
    ::WTSFreeMemory(sessions);
    return found;
}

void AddDefaultAlarm(platform::ProcessSpec& spec, bool operatorLoggedIn) {
    if (operatorLoggedIn)
        spec.argv = {"msg.exe", "*"};
    else
        spec.argv = {"eventcreate.exe", "/L",  "APPLICATION", "/T", "ERROR", "/SO",
                     "station",         "/ID", "1",           "/D"};
}

std::string AlarmArgument(std::string_view gbkMessage) {
    return std::string(gbkMessage);
}

}  // namespace mqcontrol
