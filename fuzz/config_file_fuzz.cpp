// ReadConfigFile over config/config.ini of a home whose secret store holds a PIN, as a station reads
// it at start-up and after the settings dialog.
#include <sys/stat.h>

#include <cstdlib>

#include "FuzzHome.h"
#include "log/HVLog.h"
#include "settings/ConfigFile.h"

namespace {

fuzz::FuzzHome& Home() {
    static fuzz::FuzzHome home;
    return home;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::FuzzHome& home = Home();
    logs::HVLogConfigure(home.Dir(), home.Clock());
    home.SilenceDayLog("FUZ");
    home.Write("config/secret.ini", "IcCodePwd=123456\r\n");
    ::chmod(home.File("config/secret.ini").c_str(), 0600);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzHome& home = Home();
    home.Write("config/config.ini", fuzz::AsText(data, size));
    settings::Station station;
    station.HomeDir = home.Path();
    station.LogModuleName = "FUZ";
    int r = settings::ReadConfigFile(station);
    const settings::SystemSettings& s = station.Settings;
    // a load that succeeds holds between one and four entries, each field within its width
    if (r == 0) {
        if (s.ItemCount < 1 || s.ItemCount > settings::kMaxItems) std::abort();
        for (int i = 0; i < s.ItemCount; ++i)
            if (s.Items[i].ItemTag.size() >= settings::kItemTagWidth ||
                s.Items[i].Name.size() >= settings::kItemNameWidth ||
                s.Items[i].UpdownloadPath.size() >= settings::kDirWidth)
                std::abort();
        if (s.SystemName.size() >= settings::kSystemNameWidth) std::abort();
        if (station.DownloadItemIndex < 0 || station.DownloadItemIndex >= s.ItemCount) std::abort();
    } else if (r < settings::kConfigPinStoreRefused || r > settings::kConfigCannotOpen) {
        std::abort();
    }
    return 0;
}
