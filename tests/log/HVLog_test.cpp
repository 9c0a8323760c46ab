#include "log/HVLog.h"

#include <gtest/gtest.h>

#include "log/TimeText.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"

TEST(TimeText, FormatsLocalTimes) {
    platform::FixedClock clock;
    clock.SetLocal(2026, 3, 4, 5, 6, 7);
    EXPECT_EQ(logs::FormatNow(clock), "2026/03/04-05:06:07");
    EXPECT_EQ(logs::FormatToday(clock), "20260304");
    EXPECT_EQ(logs::FormatTime(clock, clock.Now() + 86400 + 3600), "2026/03/05-06:06:07");
}

TEST(HVLog, AppendsOneLinePerEntryToTheModulesDayLog) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    clock.SetLocal(2026, 12, 31, 23, 59, 59);
    logs::HVLogConfigure(home.Dir(), clock);
    HVLog("MFT", "第%d条: %s\n", 1, "上载成功");
    HVLog("MFT", "second");
    EXPECT_EQ(home.Read("log/MFT/MFT20261231.log"), "23:59:59 第1条: 上载成功\r\n23:59:59 second\r\n");
    clock.Advance(1);  // the first entry of a new day starts a new file
    HVLog("MFT", "new day");
    EXPECT_EQ(home.Read("log/MFT/MFT20270101.log"), "00:00:00 new day\r\n");
    EXPECT_EQ(logs::DayLogFile(home.Dir(), "exp", clock), home.File("log/exp/exp20270101.log"));
    logs::HVLogConfigure("", platform::DefaultClock());
}
