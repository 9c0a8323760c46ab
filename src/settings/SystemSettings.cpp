/*
 * Pairs a station's home and log module with a borrowed clock, which must outlive the context.
 */
#include "settings/SystemSettings.h"

namespace settings {

logs::LogContext LogContextOf(const Station& station, const platform::Clock& clock) {
    return logs::LogContext{station.HomeDir, station.LogModuleName, &clock};
}

}  // namespace settings
