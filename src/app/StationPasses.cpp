#include "app/StationPasses.h"

#include "log/HVLog.h"
#include "upload/PassServices.h"
#include "upload/SendPass.h"

namespace app {

StationPasses::StationPasses(mqcontrol::MqLibrary& mq, const platform::Clock& clock)
    : mq_(mq), clock_(clock) {}

StationPasses::~StationPasses() = default;

upload::PassServices& StationPasses::Services(const settings::Station& station) {
    if (!services_) services_ = std::make_unique<upload::PassServices>(station, mq_, clock_);
    return *services_;
}

int StationPasses::SendPass(settings::Station& station, const settings::SystemSettings& settings) {
    return upload::SendPass(station, settings, Services(station).Send());
}

// The receive pass is not part of this build yet: each press says so in the day log, which the
// console shows, instead of pretending to have run.
int StationPasses::ReceivePass(settings::Station& station, const settings::SystemSettings&) {
    HVLog(station.LogModuleName.c_str(), "接收功能尚未包含在本程序中");
    return -1;
}

}  // namespace app
