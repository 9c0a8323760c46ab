#pragma once
// A temporary station home for the settings tests, named in the station's HomeDir (never the current
// directory), with the logger writing under it at a fixed time.
#include <string>
#include <string_view>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "settings/SystemSettings.h"
#include "support/TempHome.h"

namespace settings_test {

// A config.ini as an installation writes it: two upload items and the download item.
inline constexpr std::string_view kConfig =
    "[ITEMS]\r\n"
    "[UPDIR]\r\nName=上载目录\r\nDealMode=0\r\nUpdownloadPath=/data/up/\r\nErrDir=/data/err/\r\n"
    "BackupDir=/data/bak/\r\nNote=舱单\r\n"
    "[UPDIR]\r\nName=上载目录\r\nDealMode=0\r\nUpdownloadPath=/data/up2/\r\nErrDir=/data/err2/\r\n"
    "BackupDir=/data/bak2/\r\nNote=报关单\r\n"
    "[DWONDIR]\r\nName=下载目录\r\nDealMode=1\r\nUpdownloadPath=/data/down/\r\nErrDir=/data/derr/\r\n"
    "BackupDir=/data/dbak/\r\nNote=回执\r\n"
    "[/ITEMS]\r\n"
    "[SYS]\r\nuLogElapse=5000\r\nuPutElapse=30000\r\nuGetElapse=60000\r\nSystemName=MFT\r\n"
    "UpDownMode=0\r\nErrMode=1\r\n[/SYS]\r\n";

class StationHome {
  public:
    StationHome() {
        home.Write("config/.keep", "");
        clock.SetLocal(2026, 5, 6, 9, 0, 0);
        logs::HVLogConfigure(home.Dir(), clock);
        station.HomeDir = home.Path();
    }
    ~StationHome() { logs::HVLogConfigure("", platform::DefaultClock()); }
    StationHome(const StationHome&) = delete;
    StationHome& operator=(const StationHome&) = delete;

    void WriteConfig(std::string_view text) const { home.Write("config/config.ini", text); }
    // Everything the logger wrote today under `module`.
    std::string DayLog(std::string_view module) const {
        return home.Read("log/" + std::string(module) + "/" + std::string(module) + "20260506.log");
    }

    testing_support::TempHome home;
    platform::FixedClock clock;
    settings::Station station;
};

}  // namespace settings_test
