/*
 * Drives ChannelMonitor against a fake MQ, with a clock moved by hand in all tests but one that
 * lets the thread cycle freely. A cycle is judged by what it leaves behind: codes posted to the
 * console, channel starts recorded by the fake, log lines, launched commands and the alarm
 * counters. A table of scenarios covers the counting of failures; separate tests cover the slowed
 * alarm, the status box, and starting and stopping the thread.
 */
#include "mqcontrol/ChannelMonitor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "MqTestBed.h"
#include "support/FakeMq.h"

using namespace mqcontrol;
using namespace std::chrono_literals;

namespace {

constexpr MQLONG Up = MQCHS_RUNNING;
constexpr MQLONG Down = MQCHS_STOPPED;

// One monitoring cycle: the situation when it runs and what it must do.
struct Cycle {
    // Ticks are absolute within a scenario and must not fall from one cycle to the next: the clock
    // is advanced by the unsigned difference to its current tick.
    std::uint64_t tick;          // tick count when the cycle runs
    std::vector<MQLONG> states;  // of CH_A and CH_B
    int code;                    // status posted
    // The order matters, since the list is compared as a whole with both the monitor's down list
    // and the starts the fake recorded.
    std::vector<std::string> down;
    bool alarm;    // the alarm command was started in this cycle
    int failures;  // failure count afterwards
    bool queueManagerUp = true;
    bool commandServer = true;
    int strmqcsv = 0;  // command server starts in this cycle
};

struct Scenario {
    const char* name;
    std::vector<Cycle> cycles;
};

const std::vector<std::string> kNone;
const std::vector<std::string> kA = {"CH_A"};
const std::vector<std::string> kB = {"CH_B"};
const std::vector<std::string> kAB = {"CH_A", "CH_B"};
// The three ticks lie 30000 and 10000 before the largest 32-bit value and 10000 after it, so the
// step from the second failure to the third spans the wrap.
constexpr std::uint64_t kWrapTick = 0xFFFFFFFFull - 30000;  // 20 s cycles cross the 32-bit wrap

// The third counted failure alarms and sets the count to 0. With failures at 20000 and 55000 the
// gap is 35 s, so the count starts over at 1; 70000 makes 2, and 90000 makes 3 and alarms. With
// both channels down, CH_A completes the three at 60000, and CH_B then opens a new count, which
// leaves 1. A stopped queue manager at 50000 leaves count and tick alone, so 60000 is still 20 s
// after the failure at 40000.
const Scenario kScenarios[] = {
    {"both running", {{20000, {Up, Up}, 100, kNone, false, 0}}},
    {"one down for four cycles 20 s apart",
     {{20000, {Up, Down}, 200, kB, false, 1},
      {40000, {Up, Down}, 200, kB, false, 2},
      {60000, {Up, Down}, 200, kB, true, 0},
      {80000, {Up, Down}, 200, kB, false, 1}}},
    {"two down in one cycle count once",
     {{20000, {Down, Down}, 200, kAB, false, 1},
      {40000, {Down, Down}, 200, kAB, false, 2},
      {60000, {Down, Down}, 200, kAB, true, 1},
      {80000, {Down, Down}, 200, kAB, false, 2},
      {100000, {Down, Down}, 200, kAB, true, 1}}},
    {"a cycle more than 30 s after the last does not count but starts the count over",
     {{20000, {Down, Up}, 200, kA, false, 1},
      {55000, {Down, Up}, 200, kA, false, 1},
      {70000, {Down, Up}, 200, kA, false, 2},
      {90000, {Down, Up}, 200, kA, true, 0}}},
    {"cycles less than 2 s apart do not count",
     {{20000, {Down, Up}, 200, kA, false, 1},
      {21500, {Down, Up}, 200, kA, false, 1},
      {40000, {Down, Up}, 200, kA, false, 2}}},
    {"a running cycle starts the count again",
     {{20000, {Up, Down}, 200, kB, false, 1},
      {40000, {Up, Down}, 200, kB, false, 2},
      {60000, {Up, Up}, 100, kNone, false, 0},
      {80000, {Up, Down}, 200, kB, false, 1}}},
    {"stopped queue manager counts nothing",
     {{20000, {Up, Down}, 200, kB, false, 1},
      {40000, {Up, Down}, 200, kB, false, 2},
      {50000, {Up, Down}, 300, kNone, false, 2, false},
      {60000, {Up, Down}, 200, kB, true, 0}}},
    {"missing command server is started once a cycle",
     {{20000, {Down, Down}, 500, kNone, false, 0, true, false, 1},
      {40000, {Down, Down}, 500, kNone, false, 0, true, false, 1},
      {60000, {Up, Up}, 100, kNone, false, 0}}},
    {"tick count wrapping",
     {{kWrapTick, {Up, Down}, 200, kB, false, 1},
      {kWrapTick + 20000, {Up, Down}, 200, kB, false, 2},
      {kWrapTick + 40000, {Up, Down}, 200, kB, true, 0}}},
};

class ChannelMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Adopting the fake's functions comes first, so that the monitor's MQ calls end in the
        // fake; the settings must be written before the monitor reads them.
        ASSERT_EQ(library.Adopt(fake.EntryPoints()), 0);
        bed.WriteSettings("QM1", {"CH_A", "CH_B"});
        ASSERT_EQ(monitor.ReadMonitorSettings(), 0);
        bed.console.monitor = &monitor;
    }
    void SetStates(const std::vector<MQLONG>& states) {
        fake.With([&](fakemq::State& s) {
            // Status, then time and date of the last message, then time and date of the start. The
            // seconds differ between the two channels so that their lines can be told apart.
            s.channels["CH_A"] = {states[0], "10.00.00", "2024-03-05", "08.00.00", "2024-03-01"};
            s.channels["CH_B"] = {states[1], "10.00.01", "2024-03-05", "08.00.01", "2024-03-01"};
        });
    }

    // The order of these members matters: the monitor is built last, from the library, the bed and
    // the options, and is destroyed first, while they still exist.
    fakemq::FakeMq fake;
    mqtest::TestBed bed;
    MqLibrary library;
    MonitorOptions options{MonitorTiming{1h, 30, 5ms}, mqtest::TestAlarm(), ""};
    ChannelMonitor monitor{bed.Services(library, bed.clock), options};
};

TEST_F(ChannelMonitorTest, CyclesCountFailuresRestartChannelsAndAlarm) {
    for (const auto& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        // Each scenario gets its own clock, log, console and monitor, so no count carries over.
        // The library and the fake are shared, which is why the fake's state is reset below.
        mqtest::TestBed fresh;
        fresh.WriteSettings("QM1", {"CH_A", "CH_B"});
        ChannelMonitor m{fresh.Services(library, fresh.clock), options};
        ASSERT_EQ(m.ReadMonitorSettings(), 0);
        fake.With([](fakemq::State& s) { s = fakemq::State{}; });
        int cycleNo = 0;
        for (const auto& c : scenario.cycles) {
            SCOPED_TRACE("cycle " + std::to_string(++cycleNo));
            fresh.clock.AdvanceMs(c.tick - fresh.clock.TickCount());
            SetStates(c.states);
            fake.With([&](fakemq::State& s) {
                s.queueManagerUp = c.queueManagerUp;
                s.commandServer = c.commandServer;
                s.started.clear();
            });
            // The log and the launcher keep adding up through a scenario, so a cycle is measured
            // by the difference from these counts.
            const int downLogged = fresh.LogCount("mon", "发现通道[");
            const int alarms = fresh.launcher.CountOf("alarm-to-operator");
            const int strmqcsv = fresh.launcher.CountOf("strmqcsv");

            // A missing command server shows only in the posted code; the result differs from 0
            // only when the connection is refused.
            EXPECT_EQ(m.CheckChannels(), c.queueManagerUp ? 0 : kCheckNoConnection);
            ASSERT_EQ(fresh.console.Posted().size(), static_cast<std::size_t>(cycleNo)) << "one post a cycle";
            EXPECT_EQ(fresh.console.Posted().back(), c.code);
            if (c.queueManagerUp) {
                EXPECT_EQ(m.DownList(), c.down);
            }
            EXPECT_EQ(fresh.LogCount("mon", "发现通道[") - downLogged, static_cast<int>(c.down.size()));
            for (const auto& name : c.down) EXPECT_GE(fresh.LogCount("mon", "发现通道[" + name + "]断"), 1);
            EXPECT_EQ(fake.With([](fakemq::State& s) { return s.started; }), c.down) << "a start for each";
            EXPECT_EQ(fresh.launcher.CountOf("alarm-to-operator") - alarms, c.alarm ? 1 : 0);
            EXPECT_EQ(fresh.launcher.CountOf("strmqcsv") - strmqcsv, c.strmqcsv);
            EXPECT_EQ(m.Alarm().failureCount, c.failures);
        }
        // The fake also counts the result bags nested in a response bag, so zero means that the
        // admin and response bags of every command were deleted.
        EXPECT_EQ(fake.LiveBags(), 0u);
        const auto calls =
            fake.With([](fakemq::State& s) { return std::make_pair(s.connects, s.disconnects); });
        const auto connected = std::count_if(scenario.cycles.begin(), scenario.cycles.end(),
                                             [](const Cycle& c) { return c.queueManagerUp; });
        EXPECT_EQ(calls.first, static_cast<int>(scenario.cycles.size()));
        EXPECT_EQ(calls.second, static_cast<int>(connected)) << "a refused connection is not given back";
    }
}

// The gap is measured from the recorded failure tick. The failure at 21000 comes 1 s after 20000
// and changes nothing; the one at 61000 comes 41 s after it and becomes the new starting point.
TEST_F(ChannelMonitorTest, FailureTickStaysWithinACycleAndMovesOnAfterAGap) {
    SetStates({Down, Up});
    bed.clock.AdvanceMs(20000);
    monitor.CheckChannels();
    EXPECT_EQ(monitor.Alarm().lastFailureTick, 20000u);
    bed.clock.AdvanceMs(1000);  // too soon: not counted, the tick stays
    monitor.CheckChannels();
    EXPECT_EQ(monitor.Alarm().lastFailureTick, 20000u);
    EXPECT_EQ(monitor.Alarm().failureCount, 1);
    bed.clock.AdvanceMs(40000);  // too late: not counted, but the count starts over from here
    monitor.CheckChannels();
    EXPECT_EQ(monitor.Alarm().lastFailureTick, 61000u);
    EXPECT_EQ(monitor.Alarm().failureCount, 1);
}

// For the first ten decisions the countdown stays at 60 and each one alarms. It then runs from 60
// to 1 over decisions 11 to 70, and again over 71 to 130, with an alarm at the end of each run.
TEST_F(ChannelMonitorTest, AfterTenAlarmDecisionsOnlyEverySixtiethAlarms) {
    SetStates({Up, Down});
    std::vector<int> alarmingDecisions;
    int guard = 0;
    // The guard ends the loop should decisions stop coming. It is not raised once the alarm count
    // reaches 130, because && skips its right side, so it ends at exactly 130 * 3 = 390.
    while (monitor.Alarm().alarmCount < 130 && ++guard < 1000) {
        const int before = bed.launcher.CountOf("alarm-to-operator");
        const int decisions = monitor.Alarm().alarmCount;
        bed.clock.AdvanceMs(20000);
        monitor.CheckChannels();
        if (monitor.Alarm().alarmCount != decisions) {
            EXPECT_EQ(monitor.Alarm().alarmCount, decisions + 1);
            if (bed.launcher.CountOf("alarm-to-operator") != before)
                alarmingDecisions.push_back(decisions + 1);
        }
    }
    EXPECT_EQ(alarmingDecisions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 70, 130}));
    EXPECT_EQ(guard, 390) << "every decision takes three cycles of 20 s";
    // A countdown of 60 is logged by the first ten decisions and at the start of both slow runs,
    // 10 + 2 = 12 times, and 1 only at their ends. The closing bracket keeps [1] from matching
    // [10] to [19].
    EXPECT_EQ(bed.LogCount("mon", "报警倒计数["), 130);
    EXPECT_EQ(bed.LogCount("mon", "报警倒计数[60]"), 12);
    EXPECT_EQ(bed.LogCount("mon", "报警倒计数[1]"), 2);
    EXPECT_EQ(bed.LogCount("mon", "慢速后报警一次。"), 2);
    EXPECT_EQ(bed.LogCount("mon", "网络有问题."), 12);

    monitor.ResetAlarmState();
    EXPECT_EQ(monitor.Alarm().alarmCount, 0);
    EXPECT_EQ(monitor.Alarm().countdown, 60);
    EXPECT_EQ(monitor.Alarm().failureCount, 0);
}

TEST_F(ChannelMonitorTest, SlowAlarmDecisionLeavesTheCycleLoop) {
    // past ten decisions a decision that does not alarm ends the cycle's look at the channels
    SetStates({Down, Down});
    // With both channels down, CH_B's failure already opens the next count after an alarm, so
    // later decisions take two cycles instead of three. The eleventh falls in cycle 3 + 10 * 2 =
    // 23, well within the bound of 93.
    for (int i = 0; i < 31 * 3 && monitor.Alarm().alarmCount <= 10; ++i) {
        bed.clock.AdvanceMs(20000);
        monitor.CheckChannels();
    }
    ASSERT_EQ(monitor.Alarm().alarmCount, 11);
    // CH_A is noted as down and restarted even though the decision after it does not alarm.
    EXPECT_EQ(monitor.DownList(), kA);
    EXPECT_EQ(fake.With([](fakemq::State& s) { return s.started.back(); }), "CH_A");
    EXPECT_EQ(fake.With([](fakemq::State& s) { return s.inquired.back(); }), "CH_A")
        << "CH_B is not looked at";
}

TEST_F(ChannelMonitorTest, NoQueueManagerNameTellsTheOperator) {
    // No settings are written for this bed, so the monitor has no name to connect to and must stop
    // before its first MQ call.
    mqtest::TestBed fresh;
    ChannelMonitor m{fresh.Services(library, fresh.clock), options};
    EXPECT_EQ(m.CheckChannels(), kCheckNoQueueManager);
    ASSERT_EQ(fresh.prompt.shown.size(), 1u);
    EXPECT_EQ(fresh.prompt.shown[0].text, "未找到要监控的队列管理器。");
    EXPECT_TRUE(fresh.console.Posted().empty());
    EXPECT_EQ(fake.With([](fakemq::State& s) { return s.connects; }), 0);
}

TEST_F(ChannelMonitorTest, StatusBoxShowsChannelLinesFromTheLastCycle) {
    SetStates({Up, Down});
    // Without a last message time the line falls back to the start of the channel, here 2024-03-01
    // 08.00.00. The last message date stays set, so the empty time alone decides.
    fake.With([](fakemq::State& s) { s.channels["CH_A"].lastTime = ""; });
    monitor.CheckChannels();
    EXPECT_EQ(bed.console.shownIcon, kIconRed);
    EXPECT_EQ(bed.console.shownText,
              "通道CH_A通 最后收发于2024-03-01 08.00.00\r\n"
              "通道CH_B断 最后收发于2024-03-05 10.00.01\r\n");
    SetStates({Up, Up});
    monitor.CheckChannels();
    EXPECT_EQ(bed.console.shownIcon, kIconGreen);
    EXPECT_EQ(bed.console.shownText.find("断"), std::string::npos);
}

TEST_F(ChannelMonitorTest, ThreadCyclesUntilStoppedAndStartsAgain) {
    // A 2 ms cycle on the default clock lets the thread go on without the test moving the time.
    ChannelMonitor m{bed.Services(library, platform::DefaultClock()), {MonitorTiming{2ms, 30, 5ms}, {}, ""}};
    // The console still points to the fixture's monitor, which is not the one running here.
    bed.console.monitor = nullptr;
    SetStates({Up, Up});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Posts pile up over both rounds, so each round waits for three more than it found.
        const std::size_t before = bed.console.Posted().size();
        m.StartMonitor();  // reads the settings itself: no queue manager was known
        EXPECT_TRUE(m.MonitorRunning());
        while (bed.console.Posted().size() < before + 3) std::this_thread::sleep_for(1ms);
        m.StopMonitor();
        EXPECT_FALSE(m.MonitorRunning());
        const std::size_t after = bed.console.Posted().size();
        // This lasts ten cycle lengths, enough for a thread that is still cycling to post again.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(bed.console.Posted().size(), after) << "no cycle after the stop";
    }
    for (int code : bed.console.Posted()) EXPECT_EQ(code, kStatusAllRunning);
}

// The wait for a first post makes sure that the thread has got as far as its cycle before the stop
// comes.
TEST_F(ChannelMonitorTest, StopWakesTheThreadFromItsWait) {
    // a cycle of an hour: the stop must not wait for it
    monitor.StartMonitor();
    while (bed.console.Posted().empty()) std::this_thread::sleep_for(1ms);
    monitor.StopMonitor();
    EXPECT_FALSE(monitor.MonitorRunning());
}

TEST_F(ChannelMonitorTest, StopGivesUpAfterItsBoundAndTheEndCanBeAwaited) {
    std::mutex m;
    std::condition_variable cv;
    bool inCycle = false, release = false;
    // Holds the monitor thread inside its connect call until the test lets go. The fake runs this
    // hook before it takes its own lock, and both flags are guarded by the local mutex.
    fake.beforeConnect = [&] {
        std::unique_lock<std::mutex> g(m);
        inCycle = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    };
    // Declared after the mutex and the condition variable, the monitor is destroyed before them,
    // so its thread cannot outlive what the hook uses.
    ChannelMonitor slow{bed.Services(library, bed.clock), {MonitorTiming{1h, 3, 1ms}, {}, ""}};
    ASSERT_EQ(slow.ReadMonitorSettings(), 0);
    slow.StartMonitor();
    {
        // Without this wait the stop could come before the thread reaches the connect call, and
        // there would be no blocked cycle to give up on.
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return inCycle; });
    }
    slow.StopMonitor();
    EXPECT_TRUE(slow.MonitorRunning()) << "its cycle is still running";
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    // Only after the release above can this return, since the thread has to finish the held cycle
    // first.
    slow.WaitForMonitorEnd();
    EXPECT_FALSE(slow.MonitorRunning());
    // The hook refers to locals of this test, so it must go before they do, but only once the
    // thread that calls it has ended.
    fake.beforeConnect = nullptr;
}

}  // namespace
