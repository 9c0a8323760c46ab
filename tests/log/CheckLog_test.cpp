/*
 * Tests the check log, one file per day under the given home, whose lines carry the time of the
 * clock passed in. Each write must land in the file its path names at that moment, even after a
 * removal or a change of day. A failure to open it is reported through HVLog, which is configured
 * separately and may point to another home.
 */
#include "log/CheckLog.h"

#include <gtest/gtest.h>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"
#include "support/WineGap.h"

namespace {

// The check log lies under the home it is given, wherever the process stands.
class CheckLogTest : public ::testing::Test {
  protected:
    CheckLogTest() { clock.SetLocal(2026, 5, 6, 7, 8, 9); }
    // HVLog's configuration outlives a test, so it is taken off this fixture's clock before that
    // member is destroyed.
    ~CheckLogTest() override { logs::HVLogConfigure("", platform::DefaultClock()); }
    testing_support::TempHome home;
    platform::FixedClock clock;
};

}  // namespace

TEST_F(CheckLogTest, AppendsTimeStampedLinesAndCreatesTheLogDirectory) {
    logs::WriteCheckLog(home.Path(), clock, "文件名[PTRCV20260506070800.ENT]\t总单号[A1]\t分单号[B1]");
    // 61 seconds carry into the minute: 07:08:09 becomes 07:09:10.
    clock.Advance(61);
    logs::WriteCheckLog(home.Path(), clock, "second");
    EXPECT_EQ(logs::CheckLogPath(home.Path(), clock), home.File("log/chklog20260506.log"));
    EXPECT_EQ(home.Read("log/chklog20260506.log"),
              "系统时间070809 - 文件名[PTRCV20260506070800.ENT]\t总单号[A1]\t分单号[B1]\r\n"
              "系统时间070910 - second\r\n");
}

TEST_F(CheckLogTest, LogsUnderExpWhenTheFileCannotBeOpened) {
    // The error needs a home of its own, because "log" in the first one is about to become a plain
    // file.
    testing_support::TempHome logHome;
    logs::HVLogConfigure(logHome.Dir(), clock);
    home.Write("log", "a file where the directory should be");
    logs::WriteCheckLog(home.Path(), clock, "lost");
    EXPECT_EQ(logHome.Read("log/exp/exp20260506.log"),
              "07:08:09 ERR: 在打开ChkLog日志文件时出错！该日志文件路径名：" +
                  home.File("log/chklog20260506.log") + "\r\n");
}

TEST_F(CheckLogTest, ALineAfterTheFileWasRemovedOrTheDayChangedGoesToTheFileOfItsPath) {
    NOT_UNDER_WINE("a file deleted while open is never shown as delete pending");
    logs::WriteCheckLog(home.Path(), clock, "first");
    ASSERT_EQ(platform::RemoveFile(home.File("log/chklog20260506.log")), 0);
    logs::WriteCheckLog(home.Path(), clock, "second");
    EXPECT_EQ(home.Read("log/chklog20260506.log"), "系统时间070809 - second\r\n");
    clock.Advance(86400);
    logs::WriteCheckLog(home.Path(), clock, "next day");
    EXPECT_EQ(home.Read("log/chklog20260507.log"), "系统时间070809 - next day\r\n");
    EXPECT_EQ(home.Read("log/chklog20260506.log"), "系统时间070809 - second\r\n");
}
