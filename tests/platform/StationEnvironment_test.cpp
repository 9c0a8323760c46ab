#include "platform/StationEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "platform/Environment.h"

using platform::StationEnvironment;

namespace {

// Sets a variable for one test and puts back what was there.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name), old_(platform::GetEnv(name)) {
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(StationEnvironment, EveryVariableLandsInItsField) {
    struct Case {
        const char* name;
        std::function<std::optional<std::string>(const StationEnvironment&)> field;
    };
    const Case cases[] = {
        {"HVT_HOME", [](const StationEnvironment& e) { return e.transportHome; }},
        {"STATION_MODULE_DIR", [](const StationEnvironment& e) { return e.moduleDir; }},
        {"STATION_REGISTRY", [](const StationEnvironment& e) { return e.registryFile; }},
        {"STATION_MQ_LIBRARY", [](const StationEnvironment& e) { return e.mqLibrary; }},
        {"STATION_MQ_MODE", [](const StationEnvironment& e) { return e.mqMode; }},
        {"STATION_ALARM_COMMAND", [](const StationEnvironment& e) { return e.alarmCommand; }},
        {"STATION_DATA_DIR", [](const StationEnvironment& e) { return e.dataDir; }},
        {"STATION_DEMO_DIR", [](const StationEnvironment& e) { return e.demoDir; }},
    };
    for (const Case& c : cases) {
        ScopedVariable v(c.name, c.name);  // each variable's value is its own name
        EXPECT_EQ(c.field(StationEnvironment::FromProcess()), std::string(c.name)) << c.name;
        ::unsetenv(c.name);
        EXPECT_EQ(c.field(StationEnvironment::FromProcess()), std::nullopt) << c.name << " unset";
    }
}

TEST(StationEnvironment, TakenOnceAtStartLaterChangesAreNotSeen) {
    ScopedVariable before("STATION_MODULE_DIR", "/first/");
    platform::TakeStationEnvironment();
    ScopedVariable after("STATION_MODULE_DIR", "/changed/");
    EXPECT_EQ(platform::StationEnv().moduleDir, "/first/");
    platform::ReleaseStationEnvironment();
    EXPECT_EQ(platform::StationEnv().moduleDir, "/changed/") << "not taken: the environment as it is";
}
