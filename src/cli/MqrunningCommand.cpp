// stationctl mqrunning: tells the open MQ configuration dialog whether the queue manager's
// applications are running, as the WM_MQ_RUNNING message does.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/Home.h"
#include "platform/FileSystem.h"
#include "platform/LocalMessage.h"
#include "zezodeve/gui/MqRunningMessage.h"

namespace cli {
namespace {

// Besides the text for --help, this states the rule the handler relies on: the number goes out as
// WPARAM as it stands, and its meaning, 0 for running, is applied by the dialog that receives it.
constexpr const char* kDescription =
    "Sends WM_MQ_RUNNING to the MQ configuration dialog open in the station's home (the current\n"
    "directory). WPARAM 0 marks the queue manager's applications as running, so the dialog's \"创建\"\n"
    "and \"写配置信息\" refuse; any other number clears the mark.\n";

constexpr const char* kFooter = "Exit status: 0 sent, 1 no dialog is open in this home, 2 usage error.\n";

// Finds the dialog by a socket path made from the home directory, so a dialog opened in another
// home is not reached.
int Run(unsigned long long wParam) {
    platform::LocalMessage m;
    m.message = zezodeve::WM_MQ_RUNNING;
    m.wParam = wParam;
    const std::string path = zezodeve::MqRunningSocketPath(Home().Root());
    int error = platform::PostLocalMessage(path, m);
    // ENOENT means there is no socket at that path, ECONNREFUSED that one is there but nobody
    // listens on it. Both are told as "no dialog is open"; other errors are shown with the
    // system's text.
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

RunFn Define(CLI::App& app) {
    // Define returns before the arguments are parsed, so the number lives on the heap and the
    // returned handler keeps it alive.
    auto wParam = std::make_shared<unsigned long long>(0);
    app.description(kDescription);
    app.footer(kFooter);
    app.add_option("WPARAM", *wParam, "0 marks the applications running, any other number clears the mark")
        ->required()
        ->check(WholeNumber(0, 999999999999999999LL, "a number (0 marks running)"));
    return [wParam] { return Run(*wParam); };
}

CommandRegistrar registrar("mqrunning",
                           "marks the queue manager's applications running for the open MQ dialog", &Define);

}  // namespace
}  // namespace cli
