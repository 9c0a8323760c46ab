#include "log/CheckLog.h"

#include <gtest/gtest.h>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"

namespace {

// The check log lies under the current directory: each test stands in a home of its own.
class CheckLogTest : public ::testing::Test {
  protected:
    CheckLogTest() : oldDir(platform::GetCurrentDirectory()) {
        platform::SetCurrentDirectory(home.Path());
        clock.SetLocal(2026, 5, 6, 7, 8, 9);
    }
    ~CheckLogTest() override {
        platform::SetCurrentDirectory(oldDir);
        logs::HVLogConfigure("", platform::DefaultClock());
    }
    std::string oldDir;
    testing_support::TempHome home;
    platform::FixedClock clock;
};

}  // namespace

TEST_F(CheckLogTest, AppendsTimeStampedLinesAndCreatesTheLogDirectory) {
    logs::WriteCheckLog(clock, "文件名[PTRCV20260506070800.ENT]\t总单号[A1]\t分单号[B1]");
    clock.Advance(61);
    logs::WriteCheckLog(clock, "second");
    EXPECT_EQ(logs::CheckLogPath(clock), home.File("log/chklog20260506.log"));
    EXPECT_EQ(home.Read("log/chklog20260506.log"),
              "系统时间070809 - 文件名[PTRCV20260506070800.ENT]\t总单号[A1]\t分单号[B1]\r\n"
              "系统时间070910 - second\r\n");
}

TEST_F(CheckLogTest, LogsUnderExpWhenTheFileCannotBeOpened) {
    testing_support::TempHome logHome;
    logs::HVLogConfigure(logHome.Dir(), clock);
    home.Write("log", "a file where the directory should be");
    logs::WriteCheckLog(clock, "lost");
    EXPECT_EQ(logHome.Read("log/exp/exp20260506.log"),
              "07:08:09 ERR: 在打开ChkLog日志文件时出错！该日志文件路径名：" +
                  home.File("log/chklog20260506.log") + "\r\n");
}
