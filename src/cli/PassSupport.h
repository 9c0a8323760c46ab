#pragma once
// What stationctl send, receive and run share: loading the station as the console loads it, and one
// pass of each kind with what it did printed on the terminal.
#include <string>
#include <vector>

#include "cli/Command.h"
#include "platform/Clock.h"
#include "platform/OperatorPrompt.h"
#include "settings/SystemSettings.h"
#include "upload/PassServices.h"

namespace cli {

// Loads the settings of the current directory (the home) as the console does at start-up. Returns 0,
// or LoadSettings' failure (reported on stderr).
int LoadStation(settings::Station& station, const char* command);

// One send pass / receive pass on a copy of the station's settings, printing one line per file or
// receipt file and a summary. The pass first takes the home's pass lock of its kind, waiting up to
// `waitMs` milliseconds (0: not at all) while another pass holds it. Returns kExitOk, or kExitFaults
// when a file failed, a message was quarantined or left on the queue, or a receive or delivery failed.
// The send pass returns kExitDirectory instead when an upload directory could not be searched or a file
// could not be moved out of it (the upload, backup or error directory cannot be read or written).
// Either returns kExitBusy, with a line naming the holder on stderr, when the lock stayed held (or
// could not be had), and kExitHomeUnwritable, with the directory and the system's reason, when the
// home cannot be written (run/ or log/ on a read-only file system or without the right to); nothing
// was done then.
int RunSendPass(const settings::Station& station, upload::PassServices& services, int waitMs = 0);
int RunReceivePass(const settings::Station& station, upload::PassServices& services, int waitMs = 0);

// Declares "--wait SECONDS" (whole seconds, 0 to 86400, default 0) of the pass of `kind` ("send",
// "receive") on `app`, read into `seconds`.
void AddWaitOption(CLI::App& app, const char* kind, int& seconds);

// The local time of day "hh:mm:ss" for the lines printed.
std::string TimeOfDay(const platform::Clock& clock);

}  // namespace cli
