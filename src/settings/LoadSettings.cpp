/*
 * Fills a Station in a fixed order: config.ini first, then the sender ID from port.ini, then a
 * size check over the settings files that are read as profiles. The first step that fails ends the
 * load with kLoadFailed. The size check comes last and reads nothing into the station; it only
 * finds a file to complain about.
 */
#include "settings/LoadSettings.h"

#include <string>
#include <vector>

#include "log/HVLog.h"
#include "platform/HomeLayout.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/StationEnvironment.h"
#include "settings/AssistDirs.h"
#include "settings/ConfigFile.h"
#include "settings/PortFile.h"

namespace settings {

std::string OversizedSettingsFile(const Station& station) {
    // read as profiles, each whole at every look; config.ini and port.ini have limits of their own
    platform::HomeLayout home(station.HomeDir);
    // VOZUririv.ini lies in the program's directory, which may not be taken yet at the first load
    Station module;
    module.ModuleDir = station.ModuleDir.empty() ? ModuleDirectory() : station.ModuleDir;
    // The order decides which file is named when several are too large, because the loop returns
    // at the first problem.
    std::vector<std::string> files = {AssistFilePath(module), home.CardSettings(), home.UploadOptions(),
                                      home.TraceOptions(), platform::Registry::Default().File()};
    // An unset or empty transport home is skipped; an empty one would give the path
    // /config/zez2a.ini, at the root.
    if (auto transport = platform::StationEnv().transportHome; transport && !transport->empty())
        files.push_back(*transport + "/config/zez2a.ini");
    for (const std::string& file : files)
        if (std::string why = platform::ProfileFileProblem(file); !why.empty()) return why;
    return {};
}

int LoadSettings(Station& station, platform::OperatorPrompt& prompt, int* configCode) {
    int r = ReadConfigFile(station);
    if (configCode) *configCode = r;
    if (r != 0) {
        HVLog(station.LogModuleName.c_str(), "读取配置文件出错,错误代码:%d", r);
        return kLoadFailed;
    }
    station.LogModuleName = station.Settings.SystemName;
    if (ReadPortFile(station.HomeDir, station.SENDID) != 0) {
        prompt.Notify("找不到port.ini文件!", "", platform::PromptIcon::Error);
        return kLoadFailed;
    }
    if (std::string why = OversizedSettingsFile(station); !why.empty()) {
        // The text goes through "%s" so that a percent sign in a file path is not taken as a
        // format directive.
        HVLog(station.LogModuleName.c_str(), "%s", why.c_str());
        prompt.Notify(why, "", platform::PromptIcon::Error);
        return kLoadFailed;
    }
    return 0;
}

}  // namespace settings
