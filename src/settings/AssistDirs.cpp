/*
 * Reads the station's settings from the ini file beside the program. ReadAssistDirs has to run
 * first: it sets ModuleDir, from which AssistFilePath builds the path that ReadAutoStart uses too.
 * Missing or out-of-range numbers are replaced here, so callers get usable values rather than
 * errors.
 */
#include "settings/AssistDirs.h"

#include <algorithm>
#include <cstdint>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/Profile.h"
#include "platform/ProgramPath.h"
#include "platform/StationEnvironment.h"
#include "settings/SpaceLimits.h"

namespace settings {

std::string ModuleDirectory() {
    return platform::ModuleDirectory();
}

std::string AssistFilePath(const Station& station) {
    return platform::HomeLayout(station.ModuleDir).AssistFile();
}

void ReadAssistDirs(Station& station) {
    // This must come before AssistFilePath, which would otherwise build the path from the old
    // ModuleDir.
    station.ModuleDir = ModuleDirectory();
    std::string path = AssistFilePath(station);
    station.HarvoWorkDir = platform::GetProfileString(path, "Dir", "HarvoWorkDir", "");
    station.HarvoDir = platform::GetProfileString(path, "Dir", "HarvoDir", "");
    station.MQHostDir = platform::GetProfileString(path, "Dir", "MQHostDir", "");
    station.IniDestDir = platform::GetProfileString(path, "Dir", "IniDestDir", "");
    int batch = platform::GetProfileInt(path, "Pass", "BatchSize", kDefaultBatchSize);
    // Below 1 means the default, not 1; too large a value is cut to the maximum.
    station.BatchSize = batch < 1 ? kDefaultBatchSize : std::min(batch, kMaxBatchSize);
    auto limit = [&](const char* key) {
        int mib = platform::GetProfileInt(path, "Limits", key, static_cast<int>(kDefaultSpaceLimitMiB));
        // MiB become bytes by a shift of 20: 3 gives 3145728. Widening to 64 bits first lets 4096
        // MiB and more fit. A negative value takes the default, while 0 stays 0.
        return mib < 0 ? kDefaultSpaceLimitMiB << 20 : static_cast<std::uint64_t>(mib) << 20;
    };
    station.QuarantineLimit = limit("QuarantineLimitMiB");
    station.LogLimit = limit("LogLimitMiB");
}

AutoStartSettings ReadAutoStart(const Station& station) {
    std::string path = AssistFilePath(station);
    AutoStartSettings a;
    // The struct's own initial values serve as fallbacks, so the defaults are kept in one place.
    a.AutoStart = platform::GetProfileInt(path, "AutoStart", "AutoStart", a.AutoStart);
    a.TimeSlot = platform::GetProfileInt(path, "AutoStart", "TimeSlot", a.TimeSlot);
    return a;
}

std::string GetModuleDir(const Station& station) {
    return station.ModuleDir;
}
std::string GetMQHostDir(const Station& station) {
    return station.MQHostDir;
}
std::string GetIniDestDir(const Station& station) {
    return station.IniDestDir;
}

int GetProgramName(std::string& name) {
    // Clearing first leaves no earlier name behind when -1 is returned.
    name.clear();
    if (platform::ProgramPath().empty()) return -1;
    name = platform::ProgramBaseName();
    return 0;
}

}  // namespace settings
