/*
 * Chooses the POSIX alarm command by whether the login records show a user session: wall writes to
 * the terminals, logger to the system log when nobody is logged in.
 */
#include "mqcontrol/AlarmSystem.h"

#include <utmpx.h>

#include "mqcontrol/NetworkAlarm.h"
#include "platform/Gbk.h"

namespace mqcontrol {

bool OperatorLoggedIn() {
    bool found = false;
    ::setutxent();
    while (const utmpx* entry = ::getutxent()) {
        if (entry->ut_type == USER_PROCESS && entry->ut_user[0] != '\0') {
            found = true;
            break;
        }
    }
    ::endutxent();
    return found;
}

void AddDefaultAlarm(platform::ProcessSpec& spec, bool operatorLoggedIn) {
    if (operatorLoggedIn)
        spec.argv = {"wall"};
    else
        spec.argv = {"logger", "-t", "station", "-p", "user.alert"};
    // Both programs get a UTF-8 locale to match the bytes AlarmArgument returns.
    spec.environment.emplace_back("LC_ALL", "C.UTF-8");
}

// Terminals and the system log read UTF-8.
std::string AlarmArgument(std::string_view gbkMessage) {
    return platform::GbkToUtf8(gbkMessage);
}

}  // namespace mqcontrol
