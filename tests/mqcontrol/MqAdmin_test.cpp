/*
 * Drives MqAdmin against an in-memory queue manager: connecting, inquiring a channel's status,
 * starting a channel and disconnecting. A test sets channel states or one injected failure in the
 * fake, makes the calls, and compares the result codes, the status table, the log lines, the
 * programs launched and the bags left over. The path of a call runs from MqAdmin through the entry
 * points that MqLibrary adopted into the fake, and statuses come back through the shared
 * MonitorLists. An inquiry or a channel start needs a connection first.
 */
#include "mqcontrol/MqAdmin.h"

#include <gtest/gtest.h>

#include "MqTestBed.h"
#include "support/FakeMq.h"

using namespace mqcontrol;
using fakemq::Fail;

namespace {

class MqAdminTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Adopting the fake's table takes the place of loading a real MQ library. If it fails, the
        // fatal assertion in SetUp keeps the test body from running.
        ASSERT_EQ(library.Adopt(fake.EntryPoints()), 0);
        lists.queueManagerName = "QM1";
        lists.statusTable = {{"CH1", 0, ""}, {"CH2", 0, ""}};
        fake.With([](fakemq::State& s) {
            // The time comes before the date in each pair, following the field order of
            // fakemq::Channel. CH2 has a row in the status table but no entry in the fake; it is
            // there to show that an inquiry leaves other rows alone.
            s.channels["CH1"] = {MQCHS_RUNNING, "10.11.12", "2024-03-05", "08.00.00", "2024-03-01"};
        });
    }
    // Inquires with a connection, as a monitoring cycle does.
    int Inquire(const std::string& channel) {
        // ASSERT_EQ cannot be used here, since its return statement only compiles in functions
        // that return void.
        EXPECT_EQ(admin.ConnectQueueManager("QM1"), 0);
        int r = admin.InquireChannelStatus(channel);
        admin.DisconnectQueueManager();
        return r;
    }

    fakemq::FakeMq fake;
    mqtest::TestBed bed;
    MqLibrary library;
    MonitorLists lists;
    // Declared last because it is built from library, lists and bed, and members are initialised
    // in the order of their declaration.
    MqAdmin admin{library, lists, bed.log, bed.launcher, ""};
};

TEST_F(MqAdminTest, ConnectResultAndLogLine) {
    struct Case {
        std::string name;
        bool up;
        int result;
        const char* module;
        std::string logged;
    } cases[] = {
        {"", true, kConnectNoName, "sta", "ERROR:qmgr name is empty."},
        {"QM1", false, kConnectFailed, "mon", "connect qmgr [QM1] error, reason=[2059]!"},
        {"QM1", true, 0, "mon", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.up ? " up" : " down"));
        // A fresh bed gives each case an empty log, so a count of 1 cannot come from an earlier
        // case.
        mqtest::TestBed fresh;
        MqAdmin a{library, lists, fresh.log, fresh.launcher, ""};
        fake.With([&](fakemq::State& s) { s.queueManagerUp = c.up; });
        EXPECT_EQ(a.ConnectQueueManager(c.name), c.result);
        if (c.logged.empty())
            EXPECT_TRUE(fresh.LogLines(c.module).empty());
        else
            EXPECT_EQ(fresh.LogCount(c.module, c.logged), 1);
    }
    // Three cases ran, but only the two with a name count as connects, including the one that
    // failed.
    EXPECT_EQ(fake.With([](fakemq::State& s) { return s.connects; }), 2) << "an empty name never reaches MQ";
}

TEST_F(MqAdminTest, ConnectUsesAtMost48CharactersOfTheName) {
    // Longer than MQ's 48-character field for queue manager names: 60 characters go in, the first
    // 48 reach MQCONN, and the call still succeeds.
    const std::string longName(60, 'Q');
    EXPECT_EQ(admin.ConnectQueueManager(longName), 0);
    EXPECT_EQ(fake.With([](fakemq::State& s) { return s.connectNames.back(); }), std::string(48, 'Q'));
}

TEST_F(MqAdminTest, ConnectWithoutLibraryFailsInsteadOfCallingNothing) {
    // Takes back what SetUp adopted. The Inquire helper is not used below because it expects the
    // connection to succeed.
    library.Unload();
    EXPECT_EQ(admin.ConnectQueueManager("QM1"), kConnectFailed);
    EXPECT_EQ(admin.InquireChannelStatus("CH1"), 1);
    EXPECT_EQ(admin.StartChannel("CH1"), kStartChannelFailed);
}

TEST_F(MqAdminTest, RunningChannelIsStoredWithItsLastMessageTime) {
    EXPECT_EQ(Inquire("CH1"), 0);
    EXPECT_TRUE(admin.CommandServerRunning());
    EXPECT_EQ(lists.statusTable[0].status, MQCHS_RUNNING);
    // The text is put together date first, although MQ gives time and date as separate values:
    // "2024-03-05" and "10.11.12" are joined with a blank.
    EXPECT_EQ(lists.statusTable[0].lastActivity, "2024-03-05 10.11.12");
    EXPECT_EQ(lists.statusTable[1].status, 0) << "only the requested channel changes";
    EXPECT_TRUE(bed.LogLines("mon").empty());
    // Bags have to be deleted on the successful path too, not just after errors.
    EXPECT_EQ(fake.LiveBags(), 0u);
}

TEST_F(MqAdminTest, ChannelThatNeverCarriedAMessageShowsItsStart) {
    // With both last-message values blank, the start date and time are used, so the expected text
    // is "2024-03-01 08.00.00".
    fake.With([](fakemq::State& s) { s.channels["CH1"].lastTime = s.channels["CH1"].lastDate = ""; });
    EXPECT_EQ(Inquire("CH1"), 0);
    EXPECT_EQ(lists.statusTable[0].lastActivity, "2024-03-01 08.00.00");
}

// A case fails either through an injected error or through a status other than running. The
// stopped and retrying channels answer without any MQ error, yet the inquiry still returns 1.
TEST_F(MqAdminTest, EveryFailureCountsAsNotRunningIsLoggedAndLeavesNoBag) {
    struct Case {
        const char* name;
        Fail fail;
        MQLONG status;
        std::vector<std::string> logged;
    } cases[] = {
        {"admin bag", Fail::CreateAdminBag, MQCHS_RUNNING, {"Create the admin bag error:2, reason:2071\n"}},
        {"response bag",
         Fail::CreateResponseBag,
         MQCHS_RUNNING,
         {"Create the response bag error:2, reason:2071\n"}},
        {"add name",
         Fail::AddString,
         MQCHS_RUNNING,
         {"Add channel name to admin bag error:2, reason:2071\n"}},
        {"count", Fail::CountItems, MQCHS_RUNNING, {"mqCountItems failed,reason:2309"}},
        {"result bag", Fail::InquireBag, MQCHS_RUNNING, {"query bag error:2, reason:2306"}},
        {"name", Fail::InquireName, MQCHS_RUNNING, {"mqInquireString failed,reason is 2309"}},
        {"status", Fail::InquireStatus, MQCHS_RUNNING, {"mqInquireInteger failed,reason is 2309"}},
        {"stopped", Fail::None, MQCHS_STOPPED, {"通道[CH1]状态代码是[6]."}},
        {"retrying", Fail::None, MQCHS_RETRYING, {"通道[CH1]状态代码是[5]."}},
        {"no status",
         Fail::None,
         MQCHS_INACTIVE,
         {"exec command error:2, reason:" + std::to_string(MQRCCF_COMMAND_FAILED),
          "mqInquireString failed,reason is 2309"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mqtest::TestBed fresh;
        MqAdmin a{library, lists, fresh.log, fresh.launcher, ""};
        // The fake is shared by all cases, so both values are set each time; otherwise the
        // previous case's failure or status would carry over.
        fake.With([&](fakemq::State& s) {
            s.fail = c.fail;
            s.channels["CH1"].status = c.status;
        });
        ASSERT_EQ(a.ConnectQueueManager("QM1"), 0);
        EXPECT_EQ(a.InquireChannelStatus("CH1"), 1);
        a.DisconnectQueueManager();
        for (const auto& line : c.logged) EXPECT_EQ(fresh.LogCount("mon", line), 1) << line;
        // Together with the counts above, this rules out extra lines. Log lines are split at CR LF
        // only, so the bare line feed that ends some messages does not add one. The inactive
        // channel expects two lines: the inquiry goes on after the failed command and then finds
        // no name either.
        EXPECT_EQ(fresh.LogLines("mon").size(), c.logged.size());
        EXPECT_EQ(fake.LiveBags(), 0u);
        // The command server is up in all these cases, so none of the failures may lead to
        // starting it.
        EXPECT_TRUE(fresh.launcher.Launched().empty());
    }
}

TEST_F(MqAdminTest, MissingCommandServerIsStartedWithTheNameAsOneArgument) {
    // The blank and the semicolon would split or end a command in a shell. The name has to arrive
    // as a single argv element, exactly as it stands.
    lists.queueManagerName = "QM 1;touch x";
    fake.With([](fakemq::State& s) { s.commandServer = false; });
    EXPECT_EQ(Inquire("CH1"), 1);
    EXPECT_FALSE(admin.CommandServerRunning());
    ASSERT_EQ(bed.launcher.Launched().size(), 1u);
    EXPECT_EQ(bed.launcher.Launched()[0], (std::vector<std::string>{"strmqcsv", "QM 1;touch x"}));
    // The message contains a bare line feed, which does not end a log line here, so the whole text
    // is found within one line.
    EXPECT_EQ(bed.LogCount("mon",
                           "The command server is not running.\nPlease start it with the command: strmqcsv "
                           "QMgrName"),
              1);
    EXPECT_EQ(bed.LogCount("mon", "strmqcsv QM 1;touch x"), 1);
    EXPECT_EQ(fake.LiveBags(), 0u);

    // The flag follows the latest inquiry: once the command server answers again, the same MqAdmin
    // reports it as running.
    fake.With([](fakemq::State& s) { s.commandServer = true; });
    EXPECT_EQ(Inquire("CH1"), 0);
    EXPECT_TRUE(admin.CommandServerRunning());
}

TEST_F(MqAdminTest, CommandServerIsLookedForInTheMqDirectory) {
    // The directory is put directly before the program name, so it has to end with its separator.
    // With the empty string used elsewhere, the bare name strmqcsv is launched.
    MqAdmin a{library, lists, bed.log, bed.launcher, "/opt/mqm/bin/"};
    fake.With([](fakemq::State& s) { s.commandServer = false; });
    ASSERT_EQ(a.ConnectQueueManager("QM1"), 0);
    a.InquireChannelStatus("CH1");
    ASSERT_EQ(bed.launcher.Launched().size(), 1u);
    EXPECT_EQ(bed.launcher.Launched()[0][0], "/opt/mqm/bin/strmqcsv");
}

// The line announcing the start is written before any bag is created, so it appears even when the
// response bag fails and MQ is never asked. An empty channel name is turned down earlier and logs
// nothing.
TEST_F(MqAdminTest, StartChannelResults) {
    struct Case {
        std::string channel;
        Fail fail;
        int result;
        std::vector<std::string> logged;
        bool reachesMq;
    } cases[] = {
        {"", Fail::None, kStartChannelFailed, {}, false},
        {"CH1", Fail::None, 0, {"启动通道[CH1]"}, true},
        {"CH1",
         Fail::StartChannel,
         kStartChannelFailed,
         {"启动通道[CH1]", "exec command error:2, reason:" + std::to_string(MQRCCF_CHANNEL_NOT_FOUND) + "\n"},
         true},
        {"CH1",
         Fail::CreateResponseBag,
         kStartChannelFailed,
         {"启动通道[CH1]", "Create the response bag error:2, reason:2071\n"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel + " " + std::to_string(static_cast<int>(c.fail)));
        mqtest::TestBed fresh;
        MqAdmin a{library, lists, fresh.log, fresh.launcher, ""};
        fake.With([&](fakemq::State& s) {
            s.fail = c.fail;
            // The record outlives a case because the fake is shared; clearing it lets the check
            // below expect exactly 1 or 0. A start that MQ refuses counts as 1, since the request
            // did get there.
            s.started.clear();
        });
        ASSERT_EQ(a.ConnectQueueManager("QM1"), 0);
        EXPECT_EQ(a.StartChannel(c.channel), c.result);
        for (const auto& line : c.logged) EXPECT_EQ(fresh.LogCount("mon", line), 1) << line;
        EXPECT_EQ(fresh.LogLines("mon").size(), c.logged.size());
        EXPECT_EQ(fake.With([](fakemq::State& s) { return s.started.size(); }), c.reachesMq ? 1u : 0u);
        EXPECT_EQ(fake.LiveBags(), 0u);
    }
}

TEST_F(MqAdminTest, FailedDisconnectIsLogged) {
    ASSERT_EQ(admin.ConnectQueueManager("QM1"), 0);
    // Set after connecting, so that there is a connection to give up. The test relies on the log
    // line alone to see the failure.
    fake.With([](fakemq::State& s) { s.fail = Fail::Disconnect; });
    admin.DisconnectQueueManager();
    EXPECT_EQ(bed.LogCount("mon", "Queue Manager disconnect error:2, reason:2009\n"), 1);
}

}  // namespace
