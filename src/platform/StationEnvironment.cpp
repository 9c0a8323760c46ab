/*
 * Answers what the station's environment variables hold, from one process-wide snapshot if it was
 * taken, else from a fresh read on each call. One table ties variable names to fields, and both
 * the reading and the list of names walk it, so they cannot drift apart. The snapshot has no lock:
 * take or release it while no other thread reads.
 */
#include "platform/StationEnvironment.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"

namespace platform {
namespace {

std::optional<StationEnvironment>& Taken() {
    static std::optional<StationEnvironment> taken;
    return taken;
}

struct Variable {
    const char* name;
    // A pointer to member, so one loop can fill every field.
    std::optional<std::string> StationEnvironment::*field;
};

constexpr Variable kVariables[] = {
    {"HVT_HOME", &StationEnvironment::transportHome},
    {"STATION_MODULE_DIR", &StationEnvironment::moduleDir},
    {"STATION_REGISTRY", &StationEnvironment::registryFile},
    {"STATION_MQ_LIBRARY", &StationEnvironment::mqLibrary},
    {"STATION_MQ_MODE", &StationEnvironment::mqMode},
    {"STATION_ALARM_COMMAND", &StationEnvironment::alarmCommand},
    {"STATION_DATA_DIR", &StationEnvironment::dataDir},
    {"STATION_DEMO_DIR", &StationEnvironment::demoDir},
    {"CREDENTIALS_DIRECTORY", &StationEnvironment::credentialsDir},
};

}  // namespace

StationEnvironment StationEnvironment::FromProcess() {
    StationEnvironment e;
    for (const Variable& v : kVariables) e.*v.field = GetEnv(v.name);
    return e;
}

std::vector<std::string> StationVariableNames() {
    std::vector<std::string> names;
    for (const Variable& v : kVariables) names.emplace_back(v.name);
    return names;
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

// A variable set to the empty string counts as unset here, and a separator is added only where the
// value lacks one.
std::string ModuleDirectory() {
    std::string dir = StationEnv().moduleDir.value_or("");
    if (dir.empty()) return ProgramDirectory();
    if (dir.back() != kPathSep) dir += kPathSep;
    return dir;
}

}  // namespace platform
