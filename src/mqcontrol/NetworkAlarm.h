#pragma once
// The network alarm. The Windows station broadcasts it with "net send" to every user; on POSIX the
// same message goes to an alarm command, started with an argument vector (the message is one
// argument of its own, never part of a shell text), without a window and without waiting.
//
// The command is configured by the environment variable STATION_ALARM_COMMAND: a program and its
// leading arguments separated by blanks (no shell, no quoting, no expansion); the message is added as
// the last argument. Without it the alarm reaches the logged-in operators with `wall`, or the system
// log through `logger` when nobody is logged in.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mqcontrol/ProgramLauncher.h"
#include "platform/Process.h"

namespace mqcontrol {

// The alarm as the Windows station runs it.
inline constexpr std::string_view kNetSendCommand =
    "net send /users "
    "发现服务器与Harvo数据中心之间出现网络连接错误，请联系网络管理员检查服务器拨号网络连接是否正常!";
// The broadcast's message: what "net send /users" sends.
inline constexpr std::string_view kAlarmMessage = kNetSendCommand.substr(sizeof("net send /users ") - 1);

struct AlarmCommand {
    std::vector<std::string> argv;  // program and leading arguments; empty: choose when the alarm comes
    std::vector<std::pair<std::string, std::string>> environment;
};

// The command from STATION_ALARM_COMMAND, or the automatic choice when it is unset or blank.
AlarmCommand ConfiguredAlarmCommand();
// Splits a configured text at blanks and tabs into program and arguments.
AlarmCommand ParseAlarmCommand(std::string_view text);
// True when a user session is recorded on this machine.
bool OperatorLoggedIn();

// The process that carries the GBK message for a command. Terminals and the system log read UTF-8, so
// the message goes out in UTF-8. An empty command chooses `wall` when `operatorLoggedIn`, else
// `logger`; both run under a UTF-8 character type so they pass the message through unmangled.
platform::ProcessSpec AlarmProcess(const AlarmCommand& command, std::string_view gbkMessage,
                                   bool operatorLoggedIn);

class NetworkAlarm {
  public:
    NetworkAlarm(AlarmCommand command, ProgramLauncher& launcher)
        : command_(std::move(command)), launcher_(launcher) {}
    // Starts the alarm command with the alarm message; 0 or the start error.
    int Raise();

  private:
    AlarmCommand command_;
    ProgramLauncher& launcher_;
};

}  // namespace mqcontrol
