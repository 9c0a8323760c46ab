/*
 * Checks the directories, auto-start settings and batch size read from config/VOZUririv.ini. A
 * test points STATION_MODULE_DIR at a temporary home, writes the file there and has ReadAssistDirs
 * fill the Station, then calls ReadAutoStart on that same Station. The last test leaves the
 * variable unset and gets the program's own directory.
 */
#include "settings/AssistDirs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/Environment.h"
#include "platform/ProgramPath.h"
#include "support/TempHome.h"

using namespace settings;

namespace {

// STATION_MODULE_DIR for the length of one test.
class ModuleDirTest : public ::testing::Test {
  protected:
    // The variable belongs to the process, so without this the next test would still see this
    // one's directory.
    ~ModuleDirTest() override { platform::UnsetEnv("STATION_MODULE_DIR"); }
    void UseModuleDir(const std::string& dir) { platform::SetEnv("STATION_MODULE_DIR", dir); }
    testing_support::TempHome home;
    Station station;
};

}  // namespace

TEST_F(ModuleDirTest, ReadsTheSharedDirectoriesAndTheAutoStartBesideTheProgram) {
    // Blanks around the equals sign and at the line end are dropped, as are the quotes around /mq
    // host/.
    home.Write("config/VOZUririv.ini",
               "[Dir]\r\nHarvoWorkDir=/hv/jobs/\r\nHarvoDir = /hv/ \r\nMQHostDir=\"/mq host/\"\r\n"
               "IniDestDir=/hv/config/\r\n[AutoStart]\r\nAutoStart=0\r\nTimeSlot=30\r\n");
    UseModuleDir(home.Path());  // the separator is added
    ReadAssistDirs(station);
    EXPECT_EQ(GetModuleDir(station), home.Dir());
    EXPECT_EQ(station.HarvoWorkDir, "/hv/jobs/");
    EXPECT_EQ(station.HarvoDir, "/hv/");
    EXPECT_EQ(GetMQHostDir(station), "/mq host/");
    EXPECT_EQ(GetIniDestDir(station), "/hv/config/");
    AutoStartSettings a = ReadAutoStart(station);
    EXPECT_EQ(a.AutoStart, 0);
    EXPECT_EQ(a.TimeSlot, 30);
}

TEST_F(ModuleDirTest, MissingFileOrKeysGiveTheDefaults) {
    UseModuleDir(home.Dir());
    // A stale value, to show that a missing key clears the field rather than leaving it.
    station.MQHostDir = "old";
    ReadAssistDirs(station);
    EXPECT_EQ(station.MQHostDir, "");
    EXPECT_EQ(ReadAutoStart(station).AutoStart, 1);
    EXPECT_EQ(ReadAutoStart(station).TimeSlot, 180);

    struct Case {
        const char* text;
        int autoStart, timeSlot;
    };
    // Numbers are read from their leading digits: yes gives 0 and 45s gives 45. Section and key
    // names compare without case, and a TimeSlot under [Dir] does not count.
    const Case cases[] = {
        {"[AutoStart]\r\nTimeSlot=\r\n", 1, 180},  // an empty value gives the default
        {"[AutoStart]\r\nAutoStart=yes\r\nTimeSlot=0\r\n", 0, 0},
        {"[autostart]\r\nautostart=2\r\ntimeslot=45s\r\n", 2, 45},
        {"[Dir]\r\nTimeSlot=5\r\n", 1, 180},
    };
    for (const Case& c : cases) {
        home.Write("config/VOZUririv.ini", c.text);
        AutoStartSettings a = ReadAutoStart(station);
        EXPECT_EQ(a.AutoStart, c.autoStart) << c.text;
        EXPECT_EQ(a.TimeSlot, c.timeSlot) << c.text;
    }
}

TEST_F(ModuleDirTest, TheBatchSizeIsReadWithinItsBounds) {
    UseModuleDir(home.Dir());
    struct Case {
        const char* text;
        int batch;
    };
    // Below 1 the default is used, but above the maximum the value is cut to it: -5 gives
    // kDefaultBatchSize, 99999 gives kMaxBatchSize.
    const Case cases[] = {
        {"", kDefaultBatchSize},
        {"[Pass]\r\nBatchSize=1\r\n", 1},
        {"[pass]\r\nbatchsize = 500 \r\n", 500},
        {"[Pass]\r\nBatchSize=0\r\n", kDefaultBatchSize},
        {"[Pass]\r\nBatchSize=-5\r\n", kDefaultBatchSize},
        {"[Pass]\r\nBatchSize=99999\r\n", kMaxBatchSize},
    };
    for (const Case& c : cases) {
        home.Write("config/VOZUririv.ini", c.text);
        ReadAssistDirs(station);
        EXPECT_EQ(station.BatchSize, c.batch) << c.text;
    }
}

TEST_F(ModuleDirTest, WithoutTheVariableTheProgramsOwnDirectoryAndNameAreUsed) {
    ReadAssistDirs(station);
    EXPECT_EQ(station.ModuleDir, platform::ProgramDirectory());
    EXPECT_EQ(station.ModuleDir.back(), '/');
    // Old content, to show that GetProgramName replaces the string instead of adding to it.
    std::string name = "left over";
    ASSERT_EQ(GetProgramName(name), 0);
    EXPECT_EQ(name, "settings_test");
}
