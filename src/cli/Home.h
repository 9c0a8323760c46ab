#pragma once
// The home stationctl works in. main takes it once, before any command runs: the current directory,
// stationctl's documented default ("run in the station's home"). Every command finds the files of the
// home through this layout, never through the current directory.
#include "platform/HomeLayout.h"

namespace cli {

// The home taken at start.
const platform::HomeLayout& Home();
// Sets the home; main's first step.
void SetHome(platform::HomeLayout home);

}  // namespace cli
