#include "platform/StationEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Environment.h"

using platform::StationEnvironment;

namespace {

// Sets a variable for one test and puts back what was there.
class ScopedVariable {
  public:
    // The pointer is kept, not the text, so name must outlive the object. The old value is read
    // before SetEnv overwrites it.
    ScopedVariable(const char* name, const char* value) : name_(name), old_(platform::GetEnv(name)) {
        platform::SetEnv(name, value);
    }
    ~ScopedVariable() {
        if (old_)
            platform::SetEnv(name_, *old_);
        else
            platform::UnsetEnv(name_);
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
        {"CREDENTIALS_DIRECTORY", [](const StationEnvironment& e) { return e.credentialsDir; }},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        names.emplace_back(c.name);
        ScopedVariable v(c.name, c.name);  // each variable's value is its own name
        EXPECT_EQ(c.field(StationEnvironment::FromProcess()), std::string(c.name)) << c.name;
        platform::UnsetEnv(c.name);
        EXPECT_EQ(c.field(StationEnvironment::FromProcess()), std::nullopt) << c.name << " unset";
    }
    EXPECT_EQ(platform::StationVariableNames(), names) << "what a Windows service is given: every one";
}

TEST(StationEnvironment, TakenOnceAtStartLaterChangesAreNotSeen) {
    // Both objects hold the same variable; they go in reverse order, so the second puts back
    // /first/ and this one the original value.
    ScopedVariable before("STATION_MODULE_DIR", "/first/");
    platform::TakeStationEnvironment();
    ScopedVariable after("STATION_MODULE_DIR", "/changed/");
    EXPECT_EQ(platform::StationEnv().moduleDir, "/first/");
    // Also keeps the stored copy from reaching later tests in this process.
    platform::ReleaseStationEnvironment();
    EXPECT_EQ(platform::StationEnv().moduleDir, "/changed/") << "not taken: the environment as it is";
}
