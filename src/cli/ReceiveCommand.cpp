// stationctl receive: one receive pass in the current directory, as the console's "下载" button runs it.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/PassSupport.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl receive [--wait SECONDS]\n"
    "One receive pass in the current directory (the station's home), as the console's 下载 button: the\n"
    "settings are loaded as the console loads them, then every message waiting on the incoming queue\n"
    "(profile ENT201 of $HVT_HOME/config/zez2a.ini) is taken, its signature checked against port.cer\n"
    "when SignType is 1, and its receipt appended to the receipt file of its type and minute in the\n"
    "download item's BackupDir; finished files are delivered into its download directory. A message\n"
    "leaves the queue only once it is stored. One that fails the checks, or has no receipt type, is\n"
    "kept raw in quarantine/ beside BackupDir.\n"
    "One line per delivered file is printed; the details are in the day log (log/<SystemName>/ and\n"
    "log/exp/), the record file and the check log (log/chklogYYYYMMDD.log).\n"
    "Only one receive pass runs in a home at a time (the console's, this command's, a script's): the\n"
    "pass holds the lock run/receive.lock of the home while it runs.\n"
    "\n"
    "  --wait SECONDS  while another receive pass holds the lock, wait up to this long for it (default\n"
    "                  0: do not wait)\n"
    "\n"
    "Exit status: 0 every message stored and delivered, 1 the settings could not be loaded, a message\n"
    "was quarantined or left on the queue, or a receive or delivery failed, 2 usage error, 4 another\n"
    "receive pass held the lock (named on stderr): nothing done.\n";

int Run(const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::fputs(ConsoleText(kUsage).c_str(), stdout);  // the text holds the buttons' captions
        return kExitOk;
    }
    std::vector<std::string> rest = args;
    int waitMs = 0;
    if (!TakeWaitOption(rest, "receive", waitMs)) return kExitUsage;
    if (!rest.empty()) {
        std::fprintf(stderr,
                     "stationctl receive: unknown argument '%s'\n(stationctl receive --help tells more)\n",
                     rest[0].c_str());
        return kExitUsage;
    }
    settings::Station station;
    if (LoadStation(station, "receive") != 0) return kExitFaults;
    const platform::Clock& clock = platform::DefaultClock();
    upload::PassServices services(station, clock);
    PrintOut(TimeOfDay(clock) + " 正在接收...");
    return RunReceivePass(station, services, waitMs);
}

const CommandRegistrar kRegistrar("receive", "one receive pass: take, check, store and deliver the receipts",
                                  &Run);

}  // namespace
}  // namespace cli
