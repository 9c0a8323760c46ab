#pragma once
// The console runs the send and receive passes through this seam: the real passes in the program,
// a recording runner in the tests of the console.
#include "settings/SystemSettings.h"

namespace console {

class PassRunner {
  public:
    virtual ~PassRunner() = default;
    // One send pass over `settings`, the copy of the station's settings taken as the pass starts.
    // Returns the pass's own result, which the console does not show (the pass logs its faults), or,
    // when another pass of the kind holds the home's pass lock, platform::kPassLockHeld without
    // running (a day-log line says so).
    virtual int SendPass(settings::Station& station, const settings::SystemSettings& settings) = 0;
    // One receive pass, as SendPass.
    virtual int ReceivePass(settings::Station& station, const settings::SystemSettings& settings) = 0;
};

}  // namespace console
