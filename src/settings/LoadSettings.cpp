/*
 * Loads the configuration file first and the sender ID second, stopping at the first failure.
 */
#include "settings/LoadSettings.h"

#include "log/HVLog.h"
#include "settings/ConfigFile.h"
#include "settings/PortFile.h"

namespace settings {

int LoadSettings(Station& station, platform::OperatorPrompt& prompt, int* configCode) {
    int r = ReadConfigFile(station);
    // Handed over before the test, so the caller receives the 0 of a good read as well, even if
    // the port file then fails.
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
    return 0;
}

}  // namespace settings
