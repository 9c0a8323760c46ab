#include "app/StationPasses.h"

#include "log/HVLog.h"

namespace app {

// The send and receive passes are not part of this build yet: each press says so in the day log,
// which the console shows, instead of pretending to have run.
int StationPasses::SendPass(settings::Station& station, const settings::SystemSettings&) {
    HVLog(station.LogModuleName.c_str(), "发送功能尚未包含在本程序中");
    return -1;
}

int StationPasses::ReceivePass(settings::Station& station, const settings::SystemSettings&) {
    HVLog(station.LogModuleName.c_str(), "接收功能尚未包含在本程序中");
    return -1;
}

}  // namespace app
