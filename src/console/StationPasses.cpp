#include "console/StationPasses.h"

#include "download/DownloadReceipts.h"
#include "upload/PassServices.h"
#include "upload/SendPass.h"

namespace console {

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

int StationPasses::ReceivePass(settings::Station& station, const settings::SystemSettings& settings) {
    download::ReceiveServices receive{Services(station).Transport(), clock_};
    return download::DownloadReceipts(station, settings, receive);
}

}  // namespace console
