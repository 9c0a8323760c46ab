#pragma once
// What raising the network alarm needs from the operating system (AlarmSystem.cpp on POSIX,
// AlarmSystemWin.cpp on Windows); OperatorLoggedIn() is declared in NetworkAlarm.h.
#include <string>
#include <string_view>

#include "platform/Process.h"

namespace mqcontrol {

// Sets the program, its leading arguments and its environment of the automatic alarm command.
void AddDefaultAlarm(platform::ProcessSpec& spec, bool operatorLoggedIn);
// The message as the alarm command's last argument.
std::string AlarmArgument(std::string_view gbkMessage);

}  // namespace mqcontrol
