// stationctl run as systemd's station@.service runs it (Type=notify): it says it is ready once the
// settings are loaded, tells the status of each pass, and on SIGTERM says it stops, finishes, gives
// its pass locks back and exits 0.
#include <gtest/gtest.h>
#include <signal.h>

#include "DemoHome.h"
#include "log/PassOutcome.h"
#include "platform/PassLock.h"
#include "support/NotifySocket.h"

namespace {

using demo_test::DemoHome;
using testing_support::NotifySocket;
using testing_support::U8;

// Takes the service manager's part: a notification socket is bound, its path goes to a child
// process in NOTIFY_SOCKET, and the test follows what the child tells there. The socket is bound
// before the child starts, so that there is something to receive its first message. One test goes
// from readiness through a send and a receive to SIGTERM, and then looks at the locks and outcomes
// left in the home. The other has a start that fails before readiness.
TEST(ServiceRun, ReadyAfterTheSettingsTheStatusOfEachPassAndACleanStopOnSigterm) {
    DemoHome demo;
    NotifySocket manager(demo.Scratch("notify"));
    ASSERT_TRUE(manager.Bound());
    platform::ProcessSpec spec = demo.Spec({"run"}, demo.Scratch("run.txt"));
    spec.environment.push_back({"NOTIFY_SOCKET", demo.Scratch("notify")});
    platform::Process run;
    ASSERT_EQ(run.Start(spec), 0);

    std::string told = manager.ReceiveUntil("READY=1");
    // Readiness and the first status must stand directly one after the other, so a READY=1 told
    // without the waiting text fails here.
    EXPECT_NE(told.find("READY=1\nSTATUS=" + U8(u8"系统开始运行,正在等待 ... ")), std::string::npos) << told;
    told = manager.ReceiveUntil("STATUS=" + U8(u8"接收完毕，正在等待..."));
    EXPECT_NE(told.find("STATUS=" + U8(u8"正在发送...")), std::string::npos) << told;
    // Sending has to be finished before receiving begins. If the first text were absent, find
    // would give npos, the largest value, and the comparison would fail as well.
    EXPECT_LT(told.find(U8(u8"发送完毕，正在等待...")), told.find(U8(u8"正在接收..."))) << told;

    ::kill(run.Pid(), SIGTERM);
    EXPECT_NE(manager.ReceiveUntil("STOPPING=1"), "");
    int exitCode = -1;
    // The wait comes before the checks below, because a process that still runs may hold a lock or
    // have an outcome yet to write.
    ASSERT_EQ(run.Wait(30000, exitCode), 0);
    EXPECT_EQ(exitCode, 0) << demo.Read("../run.txt");
    for (auto kind : {platform::PassKind::Send, platform::PassKind::Receive}) {
        std::string holder;
        EXPECT_FALSE(platform::PassLockHeld(platform::PassLockPath(demo.Dir(), kind), holder)) << holder;
        logs::PassOutcome last;
        EXPECT_EQ(logs::ReadPassOutcome(demo.Dir(), kind, last), 0) << "each pass recorded how it ended";
    }
}

TEST(ServiceRun, AHomeWhoseSettingsCannotBeLoadedIsNeverReportedReady) {
    testing_support::TempHome notHome;
    NotifySocket manager(notHome.File("notify"));
    ASSERT_TRUE(manager.Bound());
    auto run = testing_support::RunStationctl(notHome, {"run"}, {{"NOTIFY_SOCKET", notHome.File("notify")}});
    EXPECT_EQ(run.exitCode, 1) << "systemd sees the start fail, and Restart=on-failure tries again\n"
                               << run.output;
    EXPECT_EQ(manager.Receive(0), "") << "the program has ended: anything it told is in the socket already";
}

}  // namespace
