// stationctl mqrunning: tells the open MQ configuration dialog whether the queue manager's
// applications are running, as the WM_MQ_RUNNING message does.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "platform/FileSystem.h"
#include "platform/LocalMessage.h"
#include "zezodeve/gui/MqRunningMessage.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl mqrunning WPARAM\n"
    "\n"
    "Sends WM_MQ_RUNNING to the MQ configuration dialog open in the station's home (the current\n"
    "directory). WPARAM 0 marks the queue manager's applications as running, so the dialog's \"创建\"\n"
    "and \"写配置信息\" refuse; any other number clears the mark.\n"
    "\n"
    "Exit status: 0 sent, 1 no dialog is open in this home, 2 usage error.\n";

int Run(const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::fputs(ConsoleText(kUsage).c_str(), stdout);  // the usage names the buttons in Chinese
        return kExitOk;
    }
    if (args.size() != 1 || args[0].empty() || args[0].size() > 18 ||
        args[0].find_first_not_of("0123456789") != std::string::npos) {
        std::fputs(
            "stationctl mqrunning: needs one WPARAM, a number (0 marks running)\n"
            "(stationctl mqrunning --help tells more)\n",
            stderr);
        return kExitUsage;
    }
    platform::LocalMessage m;
    m.message = zezodeve::WM_MQ_RUNNING;
    m.wParam = std::stoull(args[0]);
    const std::string path = zezodeve::MqRunningSocketPath(platform::GetCurrentDirectory());
    int error = platform::PostLocalMessage(path, m);
    if (error == ENOENT || error == ECONNREFUSED) {
        PrintErr("stationctl mqrunning: no MQ configuration dialog is open here (" + path + ")");
        return kExitFaults;
    }
    if (error != 0) {
        PrintErr("stationctl mqrunning: " + path + ": " + platform::ErrorText(error));
        return kExitUsage;
    }
    return kExitOk;
}

CommandRegistrar registrar("mqrunning",
                           "marks the queue manager's applications running for the open MQ dialog", &Run);

}  // namespace
}  // namespace cli
