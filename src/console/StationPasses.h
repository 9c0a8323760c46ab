#pragma once
// The passes the console runs: the send pass over the upload directories and the receive pass into
// the download directory, through the transport and the card of the station's home.
#include <memory>

#include "console/PassRunner.h"
#include "mqcontrol/MqLibrary.h"
#include "platform/Clock.h"

namespace upload {
class PassServices;
}

namespace console {

class StationPasses final : public PassRunner {
  public:
    // Over the console's MQ library, which it shares with the channel monitor. Both must outlive this.
    StationPasses(mqcontrol::MqLibrary& mq, const platform::Clock& clock);
    ~StationPasses() override;

    int SendPass(settings::Station& station, const settings::SystemSettings& settings) override;
    int ReceivePass(settings::Station& station, const settings::SystemSettings& settings) override;

  private:
    // Built at the first pass, when the settings have told where the station's home is.
    upload::PassServices& Services(const settings::Station& station);

    mqcontrol::MqLibrary& mq_;
    const platform::Clock& clock_;
    std::unique_ptr<upload::PassServices> services_;
};

}  // namespace console
