/*
 * Checks that an auxiliary log line goes to a file per module and day, behind the time, program
 * name and process id, and that a missing log directory is reported as an error.
 */
#include "log/AuxLog.h"

#include <gtest/gtest.h>

#include "platform/FixedClock.h"
#include "platform/ProgramPath.h"
#include "support/TempHome.h"

TEST(AuxLog, CreatesTheModuleDirectoryAndPrefixesEachLine) {
    testing_support::TempHome home;
    // Makes the log directory itself, since WriteAuxLog adds only the module's directory below it.
    home.Write("log/.keep", "");
    platform::FixedClock clock;
    clock.SetLocal(2026, 5, 6, 7, 8, 9);
    logs::AuxLog aux(home.Dir(), clock);
    ASSERT_EQ(aux.WriteAuxLog("mon", "通道%s停止", "CH1"), 0);
    ASSERT_EQ(aux.WriteAuxLog("mon", "second"), 0);
    std::string prefix =
        "070809!" + platform::ProgramBaseName() + "." + std::to_string(platform::ProcessId()) + " : ";
    EXPECT_EQ(home.Read("log/mon/20260506.log"), prefix + "通道CH1停止\r\n" + prefix + "second\r\n");
}

TEST(AuxLog, FailsWhenTheLogDirectoryIsMissing) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    logs::AuxLog aux(home.File("nowhere/"), clock);  // only one level is created
    EXPECT_EQ(aux.WriteAuxLog("cfg", "x"), logs::kAuxLogOpenFailed);
}
