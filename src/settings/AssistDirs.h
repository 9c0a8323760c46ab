#pragma once
// VOZUririv.ini in the config directory beside the program: the shared directories (section Dir) and
// the automatic queue-manager start (section AutoStart); and the program's own directory and name.
#include <string>

#include "settings/SystemSettings.h"

namespace settings {

// The directory the configuration files beside the program are looked for in, ending with the
// separator: $STATION_MODULE_DIR when set (the demo home, tests), else the program's own directory.
std::string ModuleDirectory();

// ModuleDir + "config/VOZUririv.ini".
std::string AssistFilePath(const Station& station);

// Sets station.ModuleDir, then HarvoWorkDir, HarvoDir, MQHostDir and IniDestDir from [Dir] of
// VOZUririv.ini (empty when the file or key is missing), and BatchSize from [Pass] (the default when
// missing or below 1, kMaxBatchSize at most).
void ReadAssistDirs(Station& station);

struct AutoStartSettings {
    int AutoStart = 1;   // non-zero: start the queue manager automatically
    int TimeSlot = 180;  // seconds after start-up before that start
};

// [AutoStart] of VOZUririv.ini under station.ModuleDir; the defaults for a missing file or key.
AutoStartSettings ReadAutoStart(const Station& station);

// The texts of ModuleDir, MQHostDir and IniDestDir as ReadAssistDirs last set them.
std::string GetModuleDir(const Station& station);
std::string GetMQHostDir(const Station& station);
std::string GetIniDestDir(const Station& station);

// The program file's name without directory and without anything from its first "." on. Returns 0,
// or -1 (name empty) when the program's path cannot be obtained.
int GetProgramName(std::string& name);

}  // namespace settings
