// stationctl receive: one receive pass in the current directory, as the console's "下载" button runs it.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/PassSupport.h"

namespace cli {
namespace {

constexpr const char* kDescription =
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
    "pass holds the lock run/receive.lock of the home while it runs.\n";

// Statuses 1, 4 and 5 come from RunReceivePass and the loading step, so this text has to change
// along with the codes returned there.
constexpr const char* kFooter =
    "Exit status: 0 every message stored and delivered, 1 the settings could not be loaded, a message\n"
    "was quarantined or left on the queue, or a receive or delivery failed, 2 usage error, 4 another\n"
    "receive pass held the lock (named on stderr): nothing done, 5 the home cannot be written (run/ or\n"
    "log/ on a read-only file system or without the right to; named on stderr with the system's\n"
    "reason): nothing done.\n";

// Loading comes first because the services are built from the loaded station; the pass then uses
// both. The result of the pass becomes the exit code unchanged.
int Run(int waitSeconds) {
    settings::Station station;
    // LoadStation has already printed the reason, so only the exit code is left to give, the same
    // for each kind of load failure.
    if (LoadStation(station, "receive") != 0) return kExitFaults;
    const platform::Clock& clock = platform::DefaultClock();
    upload::PassServices services(station, clock);
    // Printed before the turn is asked for, so the line also appears when the pass then waits for
    // the lock or is turned away.
    PrintOut(TimeOfDay(clock) + " 正在接收...");
    // The option counts seconds and the lock wait takes milliseconds: --wait 90 becomes 90000.
    return RunReceivePass(station, services, waitSeconds * 1000);
}

RunFn Define(CLI::App& app) {
    // On the heap because the parser fills it in only after Define has returned; 0 stays when
    // --wait is not given, and the pass then does not wait.
    auto waitSeconds = std::make_shared<int>(0);
    app.description(kDescription);
    app.footer(kFooter);
    AddWaitOption(app, "receive", *waitSeconds);
    // Captures the pointer, not the number: the value is read when the command runs, after
    // parsing.
    return [waitSeconds] { return Run(*waitSeconds); };
}

const CommandRegistrar kRegistrar("receive", "one receive pass: take, check, store and deliver the receipts",
                                  &Define);

}  // namespace
}  // namespace cli
