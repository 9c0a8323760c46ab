#pragma once
// The passes the console runs: the send pass over the upload directories and the receive pass into
// the download directory.
#include "app/PassRunner.h"

namespace app {

class StationPasses final : public PassRunner {
  public:
    int SendPass(settings::Station& station, const settings::SystemSettings& settings) override;
    int ReceivePass(settings::Station& station, const settings::SystemSettings& settings) override;
};

}  // namespace app
