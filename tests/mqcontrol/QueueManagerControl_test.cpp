/*
 * Runs the start and stop of a queue manager against a fake MQ library, with a console, prompt and
 * registry that record what they are given and two small shell scripts in a temporary home. Each
 * test shapes the fake's state or the files first, calls the control, then compares the return
 * code with the messages, buttons, monitor and library left behind. Tests that need a working MQ
 * adopt the fake's entry points before the start, because the configured library path names no
 * file. The stop tests reach their starting point through the fixture's Start(), which also
 * empties the recorded buttons and messages. The monitor works on its own thread, so what it posts
 * may come after the call under test has returned.
 */
#include "mqcontrol/QueueManagerControl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "MqTestBed.h"
#include "support/FakeMq.h"
#include "support/PosixOnly.h"

using namespace mqcontrol;
using namespace std::chrono_literals;
using platform::PromptIcon;

namespace {

// Button id to enabled state. Tests compare the whole map, so a button that the control leaves
// unset fails them just as a wrong value does. Each entry here is the opposite of its entry in
// kStopped.
const std::map<int, bool> kStarted = {
    {kStopMqButton, true},   {kStartMqButton, false}, {kMqAdminButton, false},
    {kAutoRunButton, true},  {kUploadButton, true},   {kSettingsButton, true},
    {kDownloadButton, true}, {kStopRunButton, true},  {kExitButton, false},
};
const std::map<int, bool> kStopped = {
    {kStopMqButton, false},   {kStartMqButton, true},  {kMqAdminButton, true},
    {kAutoRunButton, false},  {kUploadButton, false},  {kSettingsButton, false},
    {kDownloadButton, false}, {kStopRunButton, false}, {kExitButton, true},
};

// Looks up to 500 times, 10 ms apart, so it gives up after about five seconds. It is for files
// written by a script that the caller did not wait for.
bool AppearsSoon(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (platform::FileExists(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class QueueManagerControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The working directory belongs to the whole process and a start moves it to the home, so
        // it is kept here and put back in TearDown, before the temporary home goes away.
        callerDir = platform::GetCurrentDirectory();
        platform::CreateDirectory(bed.home.File("mqhost"));
        // The scripts append to a path relative to mqhost, so scripts.ran turns up in the home
        // only when they run from their own directory. Appending keeps the order: a start and a
        // stop leave "st" and then "sd".
        bed.home.Write("mqhost/st.sh", "echo st >> ../scripts.ran\n");
        bed.home.Write("mqhost/sd.sh", "echo sd >> ../scripts.ran\n");
        bed.WriteSettings("QM1", {"CH_A"});
        fake.With([](fakemq::State& s) {
            s.channels["CH_A"] = {MQCHS_RUNNING, "10.00.00", "2024-03-05", "", ""};
        });
        bed.console.monitor = &monitor;
    }
    void TearDown() override { platform::SetCurrentDirectory(callerDir); }

    MqControlContext Context() {
        MqControlContext c;
        c.mqHostDir = bed.home.File("mqhost") + platform::kPathSep;
        c.homeDir = bed.home.Path();
        // Loading by path must fail here. A test that wants the library present calls Adopt first.
        c.libraryPath = bed.home.File("no-such-libmq.so");
        // No pause between connection attempts, so the test that uses up all sixty does not have
        // to wait for them.
        c.connectRetry = 0ms;
        return c;
    }
    int Connects() {
        return fake.With([](fakemq::State& s) { return s.connects; });
    }
    // A queue manager started through the control, its monitor running.
    void Start() {
        // A failed ASSERT leaves only Start(), not the test that called it; the failure is
        // recorded but the caller's next lines still run.
        ASSERT_EQ(library.Adopt(fake.EntryPoints()), 0);
        ASSERT_EQ(control.StartQueueManager(), 0);
        ASSERT_TRUE(monitor.MonitorRunning());
        // Only buttons and messages are emptied, so what a stop test finds there comes from the
        // stop. Posted statuses and cursor changes from the start are still recorded.
        bed.console.controls.clear();
        bed.prompt.shown.clear();
    }

    std::string callerDir;
    // The order of these members matters: the monitor is built from the bed and the library, and
    // the control from all of them. Destruction runs the other way, so the control and the monitor
    // go before what they were built from.
    fakemq::FakeMq fake;
    mqtest::TestBed bed;
    MqLibrary library;
    ChannelMonitor monitor{bed.Services(library, platform::DefaultClock()),
                           {MonitorTiming{1h, 30, 5ms}, mqtest::TestAlarm(), ""}};
    QueueManagerControl control{Context(), library, monitor, bed.console, bed.prompt};
};

// The library path is wrong in this test too, so a single message shows that the registry is
// checked first and ends the start before the library, the script or the working directory is
// touched.
TEST_F(QueueManagerControlTest, MissingRegistryKeyShowsOnlyItsMessage) {
    platform::RemoveFile(bed.registry.File());
    EXPECT_EQ(control.StartQueueManager(), kSettingsNoKey);
    ASSERT_EQ(bed.prompt.shown.size(), 1u) << "no library message: nothing was loaded";
    EXPECT_EQ(bed.prompt.shown[0].text, kNoRegistryText);
    EXPECT_FALSE(library.Loaded());
    EXPECT_FALSE(bed.home.Exists("scripts.ran"));
    EXPECT_TRUE(bed.console.controls.empty());
    EXPECT_FALSE(bed.console.autoStartCleared);
    EXPECT_EQ(platform::GetCurrentDirectory(), callerDir);
}

// The settings are in place, so the start gets as far as loading the library and stops there,
// before st.sh is run.
TEST_F(QueueManagerControlTest, MissingLibraryIsTold) {
    EXPECT_EQ(control.StartQueueManager(), kStartLibraryMissing);
    ASSERT_EQ(bed.prompt.shown.size(), 1u);
    EXPECT_EQ(bed.prompt.shown[0].text, "加载MQ动态链接库mqm.dll失败。");
    EXPECT_EQ(bed.prompt.shown[0].icon, PromptIcon::Warning);
    EXPECT_FALSE(bed.home.Exists("scripts.ran"));
    // The log tells the operator's message's missing half: which file, and why.
    auto lines = bed.LogLines("sta");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("load MQ library failed: " + bed.home.File("no-such-libmq.so")),
              std::string::npos)
        << lines[0];
}

TEST_F(QueueManagerControlTest, StartWaitsForTheQueueManagerAndStartsTheMonitor) {
    POSIX_ONLY("the test bed writes sh scripts");
    fake.With([](fakemq::State& s) { s.connectFailures = 4; });  // it answers the fifth attempt
    ASSERT_EQ(library.Adopt(fake.EntryPoints()), 0);
    EXPECT_EQ(control.StartQueueManager(), 0);
    EXPECT_TRUE(bed.prompt.shown.empty());
    // The fake counts its failures down: 4 refused attempts bring it to 0 and the fifth connects.
    // A start that gave up early would leave a remainder.
    EXPECT_EQ(fake.With([](fakemq::State& s) { return s.connectFailures; }), 0);
    EXPECT_EQ(bed.console.controls, kStarted);
    EXPECT_TRUE(bed.console.autoStartCleared);
    // The wait cursor goes on once and off once, however many attempts lie between.
    EXPECT_EQ(bed.console.cursorChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(monitor.MonitorRunning());
    EXPECT_EQ(platform::GetCurrentDirectory(), bed.home.Path());
    // The start does not promise that st.sh has finished, so the file is waited for.
    EXPECT_TRUE(AppearsSoon(bed.home.File("scripts.ran")));
    EXPECT_EQ(bed.home.Read("scripts.ran"), "st\n");
    while (bed.console.Posted().empty()) std::this_thread::sleep_for(1ms);
    // This status comes from the monitor's thread, so the start returning does not mean it is
    // there yet; hence the loop above.
    EXPECT_EQ(bed.console.Posted()[0], kStatusAllRunning);
}

TEST_F(QueueManagerControlTest, StartResetsTheAlarmState) {
    ASSERT_EQ(library.Adopt(fake.EntryPoints()), 0);
    fake.With([](fakemq::State& s) { s.channels["CH_A"].status = MQCHS_STOPPED; });
    platform::FixedClock clock;
    // A monitor of its own with a fixed clock, so the test can run the cycles by hand and know the
    // exact counts before the start.
    ChannelMonitor counting{bed.Services(library, clock),
                            {MonitorTiming{1h, 30, 5ms}, mqtest::TestAlarm(), ""}};
    ASSERT_EQ(counting.ReadMonitorSettings(), 0);
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMs(20000);
        counting.CheckChannels();
    }
    // Five cycles with the channel down: the third raises the alarm and the count begins again, so
    // the fourth and fifth leave a failure count of 2.
    ASSERT_EQ(counting.Alarm().alarmCount, 1);
    ASSERT_EQ(counting.Alarm().failureCount, 2);
    QueueManagerControl c{Context(), library, counting, bed.console, bed.prompt};
    // The channel must be up again before the start, or the new monitor's first cycle would count
    // a fresh failure and hide the reset.
    fake.With([](fakemq::State& s) { s.channels["CH_A"].status = MQCHS_RUNNING; });
    ASSERT_EQ(c.StartQueueManager(), 0);
    // The start has set the monitor going on its own thread, so it is stopped before its alarm
    // state is read here.
    counting.StopMonitor();
    EXPECT_EQ(counting.Alarm().alarmCount, 0);
    EXPECT_EQ(counting.Alarm().countdown, 60);
}

TEST_F(QueueManagerControlTest, StartGivesUpAfterSixtyAttempts) {
    POSIX_ONLY("the test bed writes sh scripts");
    fake.With([](fakemq::State& s) { s.queueManagerUp = false; });
    ASSERT_EQ(library.Adopt(fake.EntryPoints()), 0);
    EXPECT_EQ(control.StartQueueManager(), kStartNoAnswer);
    EXPECT_EQ(Connects(), 60);
    ASSERT_EQ(bed.prompt.shown.size(), 1u);
    EXPECT_EQ(bed.prompt.shown[0].text, "MQ启动失败，请稍后再试。");
    EXPECT_EQ(bed.prompt.shown[0].icon, PromptIcon::Error);
    // A start without an answer leaves the buttons as they were and starts no monitor, yet the
    // cursor is restored and the working directory stays at the home.
    EXPECT_TRUE(bed.console.controls.empty());
    EXPECT_FALSE(monitor.MonitorRunning());
    EXPECT_EQ(bed.console.cursorChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(platform::GetCurrentDirectory(), bed.home.Path());
}

TEST_F(QueueManagerControlTest, StartWithoutQueueManagerNameEndsAtTheFirstAttempt) {
    POSIX_ONLY("the test bed writes sh scripts");
    bed.home.Write("config/registry.ini",
                   "[SOFTWARE\\Harvo\\MQ\\CONFIG]\r\nqmname=\"\"\r\nchlcount=dword:00000000\r\n");
    ASSERT_EQ(library.Adopt(fake.EntryPoints()), 0);
    EXPECT_EQ(control.StartQueueManager(), kStartNoQueueManagerName);
    ASSERT_EQ(bed.prompt.shown.size(), 1u);
    EXPECT_EQ(bed.prompt.shown[0].text, kNoRegistryText);
    EXPECT_EQ(bed.prompt.shown[0].icon, PromptIcon::Error);
    // The registry key exists here, unlike in the missing-key test, so the start gets further: the
    // working directory has already moved to the home, but no connection is tried.
    EXPECT_EQ(Connects(), 0);
    EXPECT_EQ(platform::GetCurrentDirectory(), bed.home.Path());
}

TEST_F(QueueManagerControlTest, StopAnsweredNoChangesNothing) {
    Start();
    // Answers for the questions to come are laid in before the call.
    bed.prompt.answers = {false};
    EXPECT_EQ(control.StopQueueManager(), kStopDeclined);
    ASSERT_EQ(bed.prompt.shown.size(), 1u);
    EXPECT_EQ(bed.prompt.shown[0].text, "是否要停止MQ队列（注：停止队列需等待一定时间）");
    EXPECT_EQ(bed.prompt.shown[0].caption, "提示");
    EXPECT_TRUE(bed.prompt.shown[0].question);
    EXPECT_FALSE(bed.console.timersStopped);
    // Empty because Start() cleared it: a declined stop sets no button at all, not even to its old
    // value.
    EXPECT_TRUE(bed.console.controls.empty());
    EXPECT_TRUE(monitor.MonitorRunning());
    EXPECT_TRUE(library.Loaded());
}

TEST_F(QueueManagerControlTest, StopEndsWithTheQueueManagerShownStopped) {
    POSIX_ONLY("the test bed writes sh scripts");
    Start();
    // This sd.sh only writes a line, so the fake has to be taken down by hand for the closing
    // status to find no queue manager.
    fake.With([](fakemq::State& s) { s.queueManagerUp = false; });  // as sd.sh would leave it
    bed.prompt.answers = {true};
    EXPECT_EQ(control.StopQueueManager(), 0);
    EXPECT_TRUE(bed.console.timersStopped);
    EXPECT_EQ(bed.console.runState, "系统已经停止...");
    EXPECT_FALSE(monitor.MonitorRunning());
    EXPECT_EQ(bed.home.Read("scripts.ran"), "st\nsd\n") << "sd.sh has ended when the stop returns";
    EXPECT_EQ(bed.console.controls, kStopped);
    // The last posted status counts; the monitor's earlier ones are still in the list.
    EXPECT_EQ(bed.console.Posted().back(), kStatusNoQueueManager);
    EXPECT_EQ(bed.console.shownText, "队列管理器未启动。");
    EXPECT_EQ(bed.console.shownIcon, kIconRed);
    EXPECT_FALSE(library.Loaded());
    EXPECT_FALSE(bed.console.cursor);
    EXPECT_EQ(platform::GetCurrentDirectory(), bed.home.Path());
}

TEST_F(QueueManagerControlTest, FailedStopScriptIsToldAndTheStopGoesOn) {
    POSIX_ONLY("the test bed writes sh scripts");
    Start();
    // With the script gone it cannot succeed, which is the failure wanted here.
    platform::RemoveFile(bed.home.File("mqhost/sd.sh"));
    bed.prompt.answers = {true};
    EXPECT_EQ(control.StopQueueManager(), kStopScriptFailed);
    // The first message is the stop question and the second the script's error, which gives the
    // full path. The return code reports the failure although the buttons and the library end up
    // as after a good stop.
    ASSERT_EQ(bed.prompt.shown.size(), 2u);
    EXPECT_EQ(bed.prompt.shown[1].text, "运行 " + Context().mqHostDir + "sd.sh 错误 ！");
    EXPECT_EQ(bed.console.controls, kStopped);
    EXPECT_FALSE(library.Loaded());
}

TEST_F(QueueManagerControlTest, LibraryStaysUntilTheMonitorsLastCycleHasEnded) {
    POSIX_ONLY("the test bed writes sh scripts");
    Start();
    // the next cycle hangs inside MQ far longer than the stop looks for the monitor's end
    ChannelMonitor slow{bed.Services(library, platform::DefaultClock()), {MonitorTiming{1h, 3, 1ms}, {}, ""}};
    // The fixture's monitor must be out of the way, or its connections would be counted by the
    // hook below as the slow monitor's.
    monitor.StopMonitor();
    QueueManagerControl c{Context(), library, slow, bed.console, bed.prompt};
    std::mutex m;
    std::condition_variable cv;
    bool inCycle = false, release = false, loadedAtCycleEnd = false;
    int cycles = 0;
    // The hook runs on the thread that is connecting, here the slow monitor's, and holds it inside
    // MQ until released.
    fake.beforeConnect = [&] {
        std::unique_lock<std::mutex> g(m);
        // Later connections pass straight through, so they neither hang nor overwrite
        // loadedAtCycleEnd.
        if (++cycles > 1) return;
        inCycle = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
        // Read while the cycle is still inside the connect call; false would mean that the library
        // was unloaded under it.
        loadedAtCycleEnd = library.Loaded();
    };
    ASSERT_EQ(slow.ReadMonitorSettings(), 0);
    slow.StartMonitor();
    {
        std::unique_lock<std::mutex> g(m);
        // The stop may begin only once the cycle is inside MQ, or the monitor could end without
        // ever hanging.
        cv.wait(g, [&] { return inCycle; });
    }
    // StopQueueManager blocks this thread, so another one has to let the cycle go. It waits 100
    // ms, while the stop's three looks 1 ms apart are over long before.
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        std::lock_guard<std::mutex> g(m);
        release = true;
        cv.notify_all();
    });
    bed.prompt.answers = {true};
    EXPECT_EQ(c.StopQueueManager(), 0);
    releaser.join();
    EXPECT_TRUE(loadedAtCycleEnd);
    EXPECT_FALSE(slow.MonitorRunning());
    EXPECT_FALSE(library.Loaded());
    // The hook refers to locals of this test, while the fake lives on until the fixture is
    // destroyed.
    fake.beforeConnect = nullptr;
}

TEST_F(QueueManagerControlTest, ClosingConsoleEndsTheMonitorBeforeReleasingTheLibrary) {
    Start();
    // No stop comes before this call: releasing the library must itself end the monitor, whose
    // cycles call into that library.
    control.ReleaseLibrary();
    EXPECT_FALSE(monitor.MonitorRunning());
    EXPECT_FALSE(library.Loaded());
}

TEST_F(QueueManagerControlTest, RelativeHostDirectoryIsTakenFromTheHome) {
    POSIX_ONLY("the test bed writes sh scripts");
    ASSERT_EQ(platform::SetCurrentDirectory(bed.home.Path()), 0);
    MqControlContext context = Context();
    context.mqHostDir = "mqhost/";
    QueueManagerControl relative{context, library, monitor, bed.console, bed.prompt};
    // The constructor already makes the directory absolute. A path left relative would depend on
    // the working directory at the time of use, and a start changes that.
    EXPECT_EQ(relative.Context().mqHostDir, bed.home.File("mqhost/"));
    ASSERT_EQ(library.Adopt(fake.EntryPoints()), 0);
    EXPECT_EQ(relative.StartQueueManager(), 0);
    EXPECT_TRUE(bed.prompt.shown.empty());
    EXPECT_TRUE(AppearsSoon(bed.home.File("scripts.ran")));
    bed.prompt.answers = {true};
    EXPECT_EQ(relative.StopQueueManager(), 0);
    EXPECT_EQ(bed.home.Read("scripts.ran"), "st\nsd\n");
    EXPECT_EQ(platform::GetCurrentDirectory(), bed.home.Path());
}

}  // namespace
