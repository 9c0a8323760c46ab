#include "platform/StationEnvironment.h"

#include "platform/Environment.h"

namespace platform {
namespace {

std::optional<StationEnvironment>& Taken() {
    static std::optional<StationEnvironment> taken;
    return taken;
}

}  // namespace

StationEnvironment StationEnvironment::FromProcess() {
    StationEnvironment e;
    e.transportHome = GetEnv("HVT_HOME");
    e.moduleDir = GetEnv("STATION_MODULE_DIR");
    e.registryFile = GetEnv("STATION_REGISTRY");
    e.mqLibrary = GetEnv("STATION_MQ_LIBRARY");
    e.mqMode = GetEnv("STATION_MQ_MODE");
    e.alarmCommand = GetEnv("STATION_ALARM_COMMAND");
    e.dataDir = GetEnv("STATION_DATA_DIR");
    e.demoDir = GetEnv("STATION_DEMO_DIR");
    return e;
}

void TakeStationEnvironment() {
    Taken() = StationEnvironment::FromProcess();
}

void ReleaseStationEnvironment() {
    Taken().reset();
}

StationEnvironment StationEnv() {
    return Taken() ? *Taken() : StationEnvironment::FromProcess();
}

}  // namespace platform
