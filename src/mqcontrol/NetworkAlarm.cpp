/*
 * Builds the alarm's process from a configured command or a default one and launches it, with the
 * message as the last argument.
 */
#include "mqcontrol/NetworkAlarm.h"

#include "mqcontrol/AlarmSystem.h"
#include "platform/Environment.h"
#include "platform/Gbk.h"
#include "platform/StationEnvironment.h"

namespace mqcontrol {

AlarmCommand ParseAlarmCommand(std::string_view text) {
    AlarmCommand command;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Trailing blanks leave start equal to i and add no empty argument: "wall  -n " gives
        // "wall" and "-n".
        if (i > start) command.argv.emplace_back(text.substr(start, i - start));
    }
    return command;
}

AlarmCommand ConfiguredAlarmCommand() {
    if (auto text = platform::StationEnv().alarmCommand) return ParseAlarmCommand(*text);
    return {};
}

platform::ProcessSpec AlarmProcess(const AlarmCommand& command, std::string_view gbkMessage,
                                   bool operatorLoggedIn) {
    platform::ProcessSpec spec;
    spec.environment = command.environment;
    // The program and its leading arguments must be in place before the message is appended below.
    if (command.argv.empty())
        AddDefaultAlarm(spec, operatorLoggedIn);
    else
        spec.argv = command.argv;
    spec.argv.push_back(AlarmArgument(gbkMessage));
    return spec;
}

int NetworkAlarm::Raise() {
    // Sessions are looked up only when no command is configured, since AlarmProcess ignores the
    // flag otherwise.
    bool loggedIn = command_.argv.empty() && OperatorLoggedIn();
    return launcher_.Launch(AlarmProcess(command_, kAlarmMessage, loggedIn));
}

}  // namespace mqcontrol
