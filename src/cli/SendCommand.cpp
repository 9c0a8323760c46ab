// stationctl send: one send pass in the current directory, as the console's "上载" button runs it.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/PassSupport.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl send\n"
    "One send pass in the current directory (the station's home), as the console's 上载 button: the\n"
    "settings are loaded as the console loads them (config/config.ini, config/port.ini), then every\n"
    "upload directory is searched for *.mft, *.ent, *.trn and *.cop files, oldest first; each line is\n"
    "checked, signed with the card (card/ of the home; its PIN from config/secret.ini) and put on the\n"
    "outgoing queue through the transport ($HVT_HOME/config/zez2a.ini). A file whose lines all went out\n"
    "moves to BackupDir/YYYYMMDD/, a failed one by ErrMode to ErrDir/YYYYMMDD/ or stays.\n"
    "One line per file is printed; the details are in the day log (log/<SystemName>/) and the record\n"
    "file beside it. A file sent whole that could not be moved is noted in log/upload-sent.log and not\n"
    "sent again.\n"
    "\n"
    "Exit status: 0 every file went out, 1 the settings could not be loaded or a file failed or could\n"
    "not be moved, 2 usage error.\n";

int Run(const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::fputs(ConsoleText(kUsage).c_str(), stdout);  // the text holds the buttons' captions
        return kExitOk;
    }
    if (!args.empty()) {
        std::fprintf(stderr, "stationctl send: unknown argument '%s'\n(stationctl send --help tells more)\n",
                     args[0].c_str());
        return kExitUsage;
    }
    settings::Station station;
    if (LoadStation(station, "send") != 0) return kExitFaults;
    const platform::Clock& clock = platform::DefaultClock();
    upload::PassServices services(station, clock);
    PrintOut(TimeOfDay(clock) + " 正在发送...");
    return RunSendPass(station, services);
}

const CommandRegistrar kRegistrar("send", "one send pass: check, sign and send the waiting flat files", &Run);

}  // namespace
}  // namespace cli
