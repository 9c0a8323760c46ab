#pragma once
// The environment variables the station reads, named in one place. A program takes them once, at its
// start (TakeStationEnvironment in stationctl's and the console's main); from then on every reader gets
// that one value, so nothing the process does later changes where the station looks. Until a program
// takes it (a test setting a variable per case), each read looks at the environment as it is.
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct StationEnvironment {
    std::optional<std::string> transportHome;  // HVT_HOME: the transport's home (config/zez2a.ini)
    std::optional<std::string> moduleDir;      // STATION_MODULE_DIR: the files beside the program
    std::optional<std::string> registryFile;   // STATION_REGISTRY: the registry stand-in's file
    std::optional<std::string> mqLibrary;      // STATION_MQ_LIBRARY: the MQ library to load
    std::optional<std::string> mqMode;         // STATION_MQ_MODE: "client" or bindings
    std::optional<std::string> alarmCommand;   // STATION_ALARM_COMMAND: the network alarm's command
    std::optional<std::string> dataDir;        // STATION_DATA_DIR: the station's data (demo templates)
    std::optional<std::string> demoDir;        // STATION_DEMO_DIR: the demo templates themselves
    // CREDENTIALS_DIRECTORY: where systemd put the service's credentials (secrets by name)
    std::optional<std::string> credentialsDir;

    // Reads every variable from the process's environment now.
    static StationEnvironment FromProcess();
};

// The names of the variables above, as the environment spells them (what a Windows service must be
// given, having none of a console's environment).
std::vector<std::string> StationVariableNames();

// Takes the environment once; later changes of the process's environment are not seen.
void TakeStationEnvironment();

// Forgets the value taken: reads look at the environment again (a test that took it gives it back).
void ReleaseStationEnvironment();

// The value taken at start, or (not yet taken) the environment as it is now.
StationEnvironment StationEnv();

// The station's module directory, with its separator: $STATION_MODULE_DIR, else the program's own
// directory. VOZUririv.ini, registry.ini and the auxiliary logs are found there.
std::string ModuleDirectory();

}  // namespace platform
