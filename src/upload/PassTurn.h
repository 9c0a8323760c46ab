#pragma once
// A pass's turn in its home: the console, stationctl and the scripts take the home's pass lock
// (platform/PassLock.h) through this before a send or receive pass, so that two passes of a kind never
// run over one home at once, and so that a pass that must stand aside says so in the day log.
#include <string>

#include "platform/PassLock.h"
#include "settings/SystemSettings.h"

namespace upload {

// Takes the lock of `kind` in station.HomeDir, waiting up to `waitMs` (PassLock::Acquire). Returns 0
// with the lock in `lock`; kPassLockHeld when another pass holds it (its holder line in `holder`), or
// the error number of the lock file; either way the day log of station.LogModuleName says that the
// pass does not run, and why.
int TakePassTurn(const settings::Station& station, platform::PassKind kind, int waitMs,
                 platform::PassLock& lock, std::string& holder);

}  // namespace upload
