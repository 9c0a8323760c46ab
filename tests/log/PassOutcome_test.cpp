// The last outcome of each kind of pass in a home, as stationctl status reads it back.
#include "log/PassOutcome.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"

namespace {

using logs::PassResult;
using platform::PassKind;

TEST(PassOutcome, WhatAPassRecordsIsReadBackPerKindAndReplacedByTheNextPass) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    clock.SetLocal(2026, 12, 22, 10, 0, 5);
    logs::PassOutcome out;
    EXPECT_EQ(logs::ReadPassOutcome(home.Path(), PassKind::Send, out), logs::kNoPassOutcome);

    ASSERT_EQ(logs::RecordPassOutcome(home.Path(), PassKind::Send, clock, "2026/12/22-10:00:00",
                                      PassResult::Faults, "4 sent, 1 failed\r\nforged=line"),
              0);
    ASSERT_EQ(logs::RecordPassOutcome(home.Dir(), PassKind::Receive, clock, "2026/12/22-09:59:59",
                                      PassResult::Failed, "receive failed"),
              0);
    ASSERT_EQ(logs::ReadPassOutcome(home.Path(), PassKind::Send, out), 0);
    EXPECT_EQ(out.result, PassResult::Faults);
    EXPECT_EQ(out.started, "2026/12/22-10:00:00");
    EXPECT_EQ(out.ended, "2026/12/22-10:00:05");
    EXPECT_GT(out.pid, 0);
    EXPECT_FALSE(out.program.empty());
    EXPECT_EQ(out.summary, "4 sent, 1 failed  forged=line") << "one line, whatever the summary held";
    std::string text;
    platform::ReadWholeFile(home.File("run/send.last"), text);
    EXPECT_EQ(text.rfind("result=faults started=2026/12/22-10:00:00 ended=2026/12/22-10:00:05 pid=", 0), 0u)
        << text;

    ASSERT_EQ(logs::ReadPassOutcome(home.Path(), PassKind::Receive, out), 0);
    EXPECT_EQ(out.result, PassResult::Failed);

    ASSERT_EQ(logs::RecordPassOutcome(home.Path(), PassKind::Send, clock, "2026/12/22-10:00:04",
                                      PassResult::Ok, "4 sent"),
              0);
    ASSERT_EQ(logs::ReadPassOutcome(home.Path(), PassKind::Send, out), 0);
    EXPECT_EQ(out.result, PassResult::Ok);
    EXPECT_EQ(out.summary, "4 sent");
    // the pass that was not ok stays readable after a good one, for whoever watches the station
    ASSERT_EQ(logs::ReadPassFault(home.Path(), PassKind::Send, out), 0);
    EXPECT_EQ(out.result, PassResult::Faults);
    EXPECT_EQ(out.summary, "4 sent, 1 failed  forged=line");
}

// The MQ library a pass loaded goes on a line of its own, so that a path with blanks (Program Files)
// reads back whole; a pass that loaded none records none.
TEST(PassOutcome, TheMqLibraryAPassLoadedIsReadBackWhole) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    logs::PassOutcome out;
    const std::string library = "C:/Program Files/IBM/MQ/bin64/mqm.dll";
    ASSERT_EQ(logs::RecordPassOutcome(home.Path(), PassKind::Receive, clock, "2026/12/22-10:00:00",
                                      PassResult::Failed, "receive failed", library + "\r\nmq=forged"),
              0);
    for (auto read : {logs::ReadPassOutcome, logs::ReadPassFault}) {
        ASSERT_EQ(read(home.Path(), PassKind::Receive, out), 0);
        EXPECT_EQ(out.mqLibrary, library + "  mq=forged");
        EXPECT_EQ(out.summary, "receive failed");
    }
    ASSERT_EQ(logs::RecordPassOutcome(home.Path(), PassKind::Receive, clock, "2026/12/22-10:00:00",
                                      PassResult::Ok, "0 received"),
              0);
    ASSERT_EQ(logs::ReadPassOutcome(home.Path(), PassKind::Receive, out), 0);
    EXPECT_EQ(out.mqLibrary, "");
}

TEST(PassOutcome, OnlyAPassThatWasNotOkIsKeptAsTheLastFault) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    logs::PassOutcome out;
    ASSERT_EQ(logs::RecordPassOutcome(home.Path(), PassKind::Receive, clock, "2026/12/22-10:00:00",
                                      PassResult::Ok, "20 received"),
              0);
    EXPECT_EQ(logs::ReadPassFault(home.Path(), PassKind::Receive, out), logs::kNoPassOutcome);
    for (PassResult result : {PassResult::Failed, PassResult::Faults}) {
        ASSERT_EQ(logs::RecordPassOutcome(home.Path(), PassKind::Receive, clock, "2026/12/22-10:00:00",
                                          result, logs::PassResultName(result)),
                  0);
        ASSERT_EQ(logs::ReadPassFault(home.Path(), PassKind::Receive, out), 0);
        EXPECT_EQ(out.result, result) << "the newer fault replaces the older";
    }
    EXPECT_EQ(logs::ReadPassFault(home.Path(), PassKind::Send, out), logs::kNoPassOutcome) << "per kind";
}

TEST(PassOutcome, AFileNotOfTheFormIsUnreadable) {
    testing_support::TempHome home;
    platform::CreateDirectories(home.File("run"));
    for (const char* text : {"", "garbage\r\n", "result=fine started=a ended=b pid=1 program=x summary=s\r\n",
                             "result=ok started=a ended=b pid=x1 program=x summary=s\r\n",
                             "result=ok started=a ended=b pid=1\r\n",
                             "result=ok started=a ended=b pid=1 program=x summary=s\r\nlibrary=x\r\n"}) {
        platform::WriteWholeFile(home.File("run/receive.last"), text);
        logs::PassOutcome out;
        EXPECT_EQ(logs::ReadPassOutcome(home.Path(), PassKind::Receive, out), logs::kPassOutcomeUnreadable)
            << text;
    }
}

}  // namespace
