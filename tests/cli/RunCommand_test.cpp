// stationctl run on a demo home: automatic running by UpDownMode until a signal stops it.
#include <gtest/gtest.h>
#include <signal.h>

#include "DemoHome.h"

namespace {

using demo_test::DemoHome;
using testing_support::U8;

// Expects the demo's untouched config.ini. The lengths 12 and 16 are those of the two search
// texts; if one is not found, find returns npos and replace throws std::out_of_range. A second
// call on the same home would therefore throw once the first has changed these values.
void SetMode(const DemoHome& demo, const std::string& mode, const std::string& putElapse) {
    std::string config = demo.Read("config/config.ini");
    config.replace(config.find("UpDownMode=0"), 12, "UpDownMode=" + mode);
    config.replace(config.find("uPutElapse=30000"), 16, "uPutElapse=" + putElapse);
    demo.Write("config/config.ini", config);
}

TEST(RunCommand, RunsThePassesOfTheModeAtOnceThenOnTheTimerAndStopsOnSigterm) {
    DemoHome demo;
    SetMode(demo, "1", "200");  // send passes only, every 200 ms
    std::string output = demo.Scratch("run.txt");
    platform::Process run;
    ASSERT_EQ(run.Start(demo.Spec({"run"}, output)), 0);
    // Waiting for this text first makes sure that the program is up and idle, so the file dropped
    // next has to be picked up by the timer.
    ASSERT_TRUE(DemoHome::WaitFor(output, U8(u8"正在等待 ... "))) << demo.Read("../run.txt");
    // a flat file dropped while it waits goes out with the next tick
    platform::CopyFile(STATION_SOURCE_DIR "/demo/upload/DEMO0001.trn", demo.File("upload/LATE0001.trn"),
                       true);
    ASSERT_TRUE(DemoHome::WaitFor(output, "LATE0001.TRN: " + U8(u8"上载成功")));
    ::kill(run.Pid(), SIGTERM);
    int exitCode = -1;
    ASSERT_EQ(run.Wait(30000, exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    std::string text;
    platform::ReadWholeFile(output, text);
    EXPECT_NE(text.find(U8(u8"系统开始运行,正在等待 ... ")), std::string::npos) << text;
    EXPECT_EQ(text.find(U8(u8"正在接收...")), std::string::npos) << "mode 1 sends only";
    EXPECT_NE(text.rfind(U8(u8"系统已经停止，准备就绪...")), std::string::npos);
    // The passes repeat every 200 ms, so the last occurrence of each text counts. The check before
    // this one is needed: a missing stop message would give npos, which is greater than any
    // position and would pass here.
    EXPECT_GT(text.rfind(U8(u8"系统已经停止，准备就绪...")), text.rfind(U8(u8"发送完毕，正在等待...")))
        << "a pass that runs is finished before it stops";
}

// The mode is checked before any work: the status is that of a usage error, and backup/ stays
// empty because no flat file was sent and moved there.
TEST(RunCommand, AModeOtherThanZeroOneOrTwoIsRefused) {
    DemoHome demo;
    SetMode(demo, "3", "30000");
    auto run = demo.Run({"run"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find(U8(u8"参数设置错误")), std::string::npos) << run.output;
    EXPECT_EQ(demo.Files("backup").size(), 0u) << "no pass ran";
}

// The home is bare, so help and the refusal of unknown options must work without any settings.
TEST(RunCommand, EveryPassCommandHelpsAndRefusesWhatItDoesNotKnow) {
    testing_support::TempHome home;
    for (std::string command : {"send", "receive", "run", "peer", "demo"}) {
        SCOPED_TRACE(command);
        auto help = testing_support::RunStationctl(home, {command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.output.find("usage: stationctl " + command), std::string::npos) << help.output;
        EXPECT_NE(help.output.find("Exit status"), std::string::npos);
        EXPECT_EQ(testing_support::RunStationctl(home, {command, "--no-such-option"}).exitCode, 2);
    }
}

// Status 1 here, not the 2 of a usage error. peer is not in the list because it answers missing
// settings with 2.
TEST(RunCommand, PassesInADirectoryThatIsNoHomeSayWhyAndExitOne) {
    testing_support::TempHome home;
    for (std::string command : {"send", "receive", "run"}) {
        auto run = testing_support::RunStationctl(home, {command});
        EXPECT_EQ(run.exitCode, 1) << command << "\n" << run.output;
        EXPECT_NE(run.output.find("the settings could not be loaded"), std::string::npos) << run.output;
    }
}

}  // namespace

namespace {

// The order is the point: the queue manager comes up before the passes start and goes down only
// after they have stopped, so that no pass is left without it.
TEST(RunCommand, WithMqStartsTheQueueManagerFirstAndStopsItOnSigterm) {
    DemoHome demo;
    SetMode(demo, "1", "200");
    std::string output = demo.Scratch("run-mq.txt");
    platform::Process run;
    ASSERT_EQ(run.Start(demo.Spec({"run", "--with-mq"}, output)), 0);
    ASSERT_TRUE(DemoHome::WaitFor(output, U8(u8"正在等待 ... "))) << demo.Read("../run-mq.txt");
    ::kill(run.Pid(), SIGTERM);
    int exitCode = -1;
    ASSERT_EQ(run.Wait(60000, exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    std::string text;
    platform::ReadWholeFile(output, text);
    // the monitor's first look (from its own thread) shows the channels running
    EXPECT_NE(text.find(U8(u8"通道CHHost05Harvo02通")), std::string::npos) << text;
    // Asserted to be found before the comparison, since npos would count as later than everything
    // else.
    const auto stopped = text.rfind(U8(u8"队列管理器未启动。"));
    ASSERT_NE(stopped, std::string::npos) << text;
    EXPECT_GT(stopped, text.rfind(U8(u8"系统已经停止，准备就绪..."))) << "and stopped after them";
}

}  // namespace
