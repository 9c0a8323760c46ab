/*
 * Runs one send or receive pass per call: takes the home's turn for that kind, notes the start
 * time, runs the pass and records its summary whatever the result. Both kinds share one set of
 * services, kept between calls. A refused turn returns its nonzero code before services are built
 * or a record is written.
 */
#include "console/StationPasses.h"

#include "download/DownloadReceipts.h"
#include "download/PassRecord.h"
#include "log/TimeText.h"
#include "upload/PassServices.h"
#include "upload/PassTurn.h"
#include "upload/SendPass.h"
#include "upload/SendPassRecord.h"

namespace console {

StationPasses::StationPasses(mqcontrol::MqLibrary& mq, const platform::Clock& clock)
    : mq_(mq), clock_(clock) {}

// Defined here because deleting the unique_ptr's PassServices needs the complete type, which the
// header only forward-declares.
StationPasses::~StationPasses() = default;

upload::PassServices& StationPasses::Services(const settings::Station& station) {
    // Only the first call's station counts; later calls get the same services whatever station
    // they pass.
    if (!services_) services_ = std::make_unique<upload::PassServices>(station, mq_, clock_);
    return *services_;
}

// A timer tick that finds another pass of its kind running in the home (stationctl, a second
// console) is skipped, with the day-log line of TakePassTurn; the next tick tries again.
int StationPasses::SendPass(settings::Station& station, const settings::SystemSettings& settings) {
    platform::PassLock lock;
    std::string holder;
    if (int r = upload::TakePassTurn(station, platform::PassKind::Send, 0, lock, holder)) return r;
    const std::string started = logs::FormatNow(clock_);
    upload::SendSummary summary;
    int r = upload::SendPass(station, settings, Services(station).Send(), &summary);
    upload::RecordSendPass(station.HomeDir, clock_, started, summary, Services(station).MqLibraryPath());
    return r;
}

int StationPasses::ReceivePass(settings::Station& station, const settings::SystemSettings& settings) {
    platform::PassLock lock;
    std::string holder;
    if (int r = upload::TakePassTurn(station, platform::PassKind::Receive, 0, lock, holder)) return r;
    const std::string started = logs::FormatNow(clock_);
    download::ReceiveServices receive{Services(station).Transport(), clock_};
    download::ReceiveSummary summary;
    // A refused download or failed receive still returns kDownloadDone; only the summary tells
    // them apart.
    int r = download::DownloadReceipts(station, settings, receive, &summary);
    download::RecordReceivePass(station.HomeDir, clock_, started, summary, Services(station).MqLibraryPath());
    return r;
}

}  // namespace console
