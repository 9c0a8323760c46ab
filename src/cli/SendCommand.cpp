// stationctl send: one send pass in the current directory, as the console's "上载" button runs it.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/PassSupport.h"

namespace cli {
namespace {

// The raw help text of the command. It describes file patterns, directories and settings that are
// handled elsewhere, so it must be kept in step with them by hand.
constexpr const char* kDescription =
    "One send pass in the current directory (the station's home), as the console's 上载 button: the\n"
    "settings are loaded as the console loads them (config/config.ini, config/port.ini), then every\n"
    "upload directory is searched for *.mft, *.ent, *.trn and *.cop files, oldest first; each line is\n"
    "checked, signed with the card (card/ of the home; its PIN from config/secret.ini) and put on the\n"
    "outgoing queue through the transport ($HVT_HOME/config/zez2a.ini). A file whose lines all went out\n"
    "moves to BackupDir/YYYYMMDD/, a failed one by ErrMode to ErrDir/YYYYMMDD/ or stays.\n"
    "One line per file is printed; the details are in the day log (log/<SystemName>/) and the record\n"
    "file beside it. Only regular files are read: a link, FIFO, device or socket, or a name holding a\n"
    "control character or a character GBK cannot hold, goes unread to ErrDir/YYYYMMDD/. A file that\n"
    "changes while it is read stays for the next pass, which sends only the lines not sent yet (kept in\n"
    "log/upload-sent.log, as is a file sent whole that could not be moved); config/upload.ini\n"
    "[Upload] MinimumAge=SECONDS leaves files changed more recently for a later pass (default 0).\n"
    "Only one send pass runs in a home at a time (the console's, this command's, a script's): the pass\n"
    "holds the lock run/send.lock of the home while it runs.\n";

// The order matters to scripts: status 3 is returned ahead of 1 when a pass has both directory
// trouble and failed files, so a 3 does not mean that the files themselves all went out.
constexpr const char* kFooter =
    "Exit status: 0 every file went out (or waits for a later pass), 1 the settings could not be loaded\n"
    "or a file failed or was refused, 2 usage error, 3 an upload directory could not be read or a file\n"
    "could not be moved out of it (the upload, backup or error directory cannot be read or written), 4\n"
    "another send pass held the lock (named on stderr): nothing was done, 5 the home cannot be written\n"
    "(run/ or log/ on a read-only file system or without the right to; named on stderr with the\n"
    "system's reason): nothing was done.\n";

// Prepares one station and one set of services for a single pass. Both are locals that live until
// RunSendPass has returned, which matters because the pass hangs its callbacks on the services
// while it works.
int Run(int waitSeconds) {
    settings::Station station;
    // A failed load stops here with status 1, before the services exist and before the lock is
    // tried.
    if (LoadStation(station, "send") != 0) return kExitFaults;
    // The one clock serves the opening line, the services and, through them, the times that the
    // pass prints and records.
    const platform::Clock& clock = platform::DefaultClock();
    upload::PassServices services(station, clock);
    PrintOut(TimeOfDay(clock) + " 正在发送...");
    // Turns whole seconds into milliseconds; AddWaitOption has limited the value, so the largest
    // product is 86400000 and cannot overflow a 32-bit int.
    return RunSendPass(station, services, waitSeconds * 1000);
}

RunFn Define(CLI::App& app) {
    // Holds the parsed number beyond the end of Define; a plain local would be gone by the time
    // the parser stores into it.
    auto waitSeconds = std::make_shared<int>(0);
    app.description(kDescription);
    app.footer(kFooter);
    // Passes a reference to the shared number; the word "send" only goes into the help text.
    AddWaitOption(app, "send", *waitSeconds);
    // The lambda's copy of the pointer keeps the number alive for as long as the command can still
    // be run.
    return [waitSeconds] { return Run(*waitSeconds); };
}

const CommandRegistrar kRegistrar("send", "one send pass: check, sign and send the waiting flat files",
                                  &Define);

}  // namespace
}  // namespace cli
