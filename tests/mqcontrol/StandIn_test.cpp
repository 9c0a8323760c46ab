// The channel monitor against the MQ stand-in's library, with channels and the command server changed
// from outside through the stand-in's own commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "MqTestBed.h"
#include "mqcontrol/ChannelMonitor.h"
#include "mqstandin/Admin.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "platform/SharedLibrary.h"

using namespace mqcontrol;
using namespace std::chrono_literals;

namespace {

const std::string kBin = STATION_BIN_DIR;
// The closing slash lets a command name be appended directly.
const std::string kMqBin = kBin + "/mqbin/";

// Starts the command server for real (the stand-in's strmqcsv); the alarm is only recorded.
class StrmqcsvLauncher final : public ProgramLauncher {
  public:
    int Launch(const platform::ProcessSpec& spec) override {
        // Recorded before anything is started, so the test can count the alarm and strmqcsv alike.
        // Programs other than strmqcsv report success without running.
        recorded.Launch(spec);
        if (spec.argv[0] == kMqBin + "strmqcsv") return platform::StartDetached(spec);
        return 0;
    }
    mqtest::RecordingLauncher recorded;
};

class StandInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("MQSTANDIN_DATA");
        // Copied before SetEnv, because the pointer from getenv may not survive a change of the
        // environment. hadData keeps an unset variable apart from an empty one, so TearDown can
        // restore either.
        oldData = old ? old : "";
        hadData = old != nullptr;
        // The commands run as child processes inherit this variable, and so work on the same queue
        // manager data as the library loaded into the test.
        platform::SetEnv("MQSTANDIN_DATA", bed.home.File("mq"));
        std::string transcript;
        // Both sender channels share one transmission queue, which is defined before them, and
        // both are started, so each test begins with everything running.
        ASSERT_EQ(mqstandin::CreateStartedQueueManager(bed.home.File("mq"), "QMST1",
                                                       "def ql('QX') USAGE(XMITQ)\n"
                                                       "def chl('CHA') CHLTYPE(SDR) xmitq('QX') "
                                                       "conname('192.0.2.1(1414)')\n"
                                                       "def chl('CHB') CHLTYPE(SDR) xmitq('QX') "
                                                       "conname('192.0.2.2(1414)')\n"
                                                       "sta chl('CHA')\n"
                                                       "sta chl('CHB')\n",
                                                       &transcript),
                  0)
            << transcript;
        ASSERT_EQ(library.Load(kBin + "/" + platform::SharedLibraryFileName("mqstandin")), 0)
            << library.LastError();
        bed.WriteSettings("QMST1", {"CHA", "CHB"});
        ASSERT_EQ(monitor.ReadMonitorSettings(), 0);
        bed.console.monitor = &monitor;
    }
    void TearDown() override {
        if (hadData)
            platform::SetEnv("MQSTANDIN_DATA", oldData);
        else
            platform::UnsetEnv("MQSTANDIN_DATA");
    }
    // Runs one of the stand-in's commands and waits for it.
    void Command(std::vector<std::string> argv) {
        platform::ProcessSpec spec;
        // Callers pass the bare command name; the directory is put in front here.
        argv[0] = kMqBin + argv[0];
        spec.argv = argv;
        int code = -1;
        ASSERT_EQ(platform::RunAndWait(spec, 20000, code), 0);
        // Two separate checks: RunAndWait's result tells whether the program could be run, the
        // exit code whether the command did its work.
        ASSERT_EQ(code, 0) << argv[0];
    }
    // Runs one check on the test's own thread, with no monitor thread started, after moving the
    // fixed clock on by 20 seconds. It expects the check to reach the queue manager; a test where
    // that fails has to call CheckChannels itself.
    int Cycle() {
        bed.clock.AdvanceMs(20000);
        EXPECT_EQ(monitor.CheckChannels(), 0);
        return bed.console.Posted().back();
    }

    std::string oldData;
    bool hadData = false;
    mqtest::TestBed bed;
    StrmqcsvLauncher launcher;
    MqLibrary library;
    // Declared last because it is built from the bed, the library and the launcher above.
    ChannelMonitor monitor{
        MonitorServices{library, bed.log, bed.clock, bed.prompt, bed.registry, bed.console, launcher},
        MonitorOptions{MonitorTiming{1h, 30, 5ms}, mqtest::TestAlarm(), kMqBin}};
};

TEST_F(StandInTest, RunningChannelsShowTheirStart) {
    EXPECT_EQ(Cycle(), kStatusAllRunning);
    EXPECT_EQ(bed.console.shownIcon, kIconGreen);
    // started and never used: the start's date and time stand as the last activity
    const auto table = monitor.StatusTable();
    ASSERT_EQ(table.size(), 2u);
    for (const auto& c : table) {
        EXPECT_EQ(c.status, MQCHS_RUNNING);
        // The form is that of "2024-03-05 10.00.00": 10 characters of date, a space and 8 of time
        // make 19, with the first dash at index 4 and the first dot at 13.
        ASSERT_EQ(c.lastActivity.size(), 19u) << c.lastActivity;
        EXPECT_EQ(c.lastActivity[4], '-');
        EXPECT_EQ(c.lastActivity[13], '.');
    }
    EXPECT_EQ(bed.console.shownText, ChannelLine(table[0]) + ChannelLine(table[1]));
    EXPECT_NE(bed.console.shownText.find("通道CHA通 最后收发于"), std::string::npos);
    EXPECT_TRUE(bed.LogLines("mon").empty());
}

// The channel is taken down afresh before each cycle, because the cycle's own start command brings
// it up again. No cycle sees it running in between, so the failures add up to the alarm in the
// third, and the fourth begins a new count.
TEST_F(StandInTest, ChannelGoingDownIsRestartedEachCycleAndAlarmsInTheThird) {
    ASSERT_EQ(Cycle(), kStatusAllRunning);
    const char* downAs[] = {"STOPPED", "RETRYING", "INACTIVE", "STOPPED"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(downAs[i]);
        Command({"mqstandin", "chlstatus", "QMST1", "CHB", downAs[i]});
        // The recorder keeps all launches, so only the difference across one cycle tells whether
        // that cycle raised the alarm. The log counts below are running totals and so grow with i.
        const int alarms = launcher.recorded.CountOf("alarm-to-operator");
        EXPECT_EQ(Cycle(), kStatusSomeDown);
        EXPECT_EQ(monitor.DownList(), std::vector<std::string>{"CHB"});
        EXPECT_EQ(bed.LogCount("mon", "发现通道[CHB]断"), i + 1);
        EXPECT_EQ(bed.LogCount("mon", "启动通道[CHB]"), i + 1);
        EXPECT_EQ(launcher.recorded.CountOf("alarm-to-operator") - alarms, i == 2 ? 1 : 0);
        EXPECT_NE(bed.console.shownText.find("通道CHB断"), std::string::npos);
    }
    EXPECT_EQ(bed.LogCount("mon", "exec command error"), 1) << "the inquiry of a channel without status";
    // the start commands reached the stand-in
    EXPECT_EQ(Cycle(), kStatusAllRunning);
}

TEST_F(StandInTest, StoppedCommandServerIsStartedAgain) {
    Command({"endmqcsv", "QMST1"});
    EXPECT_EQ(Cycle(), kStatusNoCommandServer);
    // Checked before the loop below, since further cycles could add launches to the record.
    EXPECT_EQ(launcher.recorded.Launched(),
              (std::vector<std::vector<std::string>>{{kMqBin + "strmqcsv", "QMST1"}}));
    EXPECT_EQ(bed.console.shownText, "MQ命令服务器未启动，通道状态未知，尝试启动MQ命令服务器,请稍等......");
    int code = kStatusNoCommandServer;
    // strmqcsv is started detached and needs real time to come up: up to 100 tries 50 ms apart,
    // about five seconds. The fixed clock moves 20 seconds with each try, but that does not help
    // the other process.
    for (int i = 0; i < 100 && code == kStatusNoCommandServer; ++i) {
        std::this_thread::sleep_for(50ms);
        code = Cycle();
    }
    EXPECT_EQ(code, kStatusAllRunning);
}

TEST_F(StandInTest, EndedQueueManagerShowsAsNotStarted) {
    ASSERT_EQ(Cycle(), kStatusAllRunning);
    Command({"endmqm", "QMST1"});
    bed.clock.AdvanceMs(20000);
    // Called directly rather than through Cycle(), which expects 0, while here the check must
    // report that it has no connection.
    EXPECT_EQ(monitor.CheckChannels(), kCheckNoConnection);
    EXPECT_EQ(bed.console.Posted().back(), kStatusNoQueueManager);
    EXPECT_EQ(bed.console.shownText, "队列管理器未启动。");
    EXPECT_EQ(bed.LogCount("mon", "connect qmgr [QMST1] error, reason=["), 1);
}

}  // namespace
