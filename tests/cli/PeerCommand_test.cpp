// stationctl peer on a demo home: the data-centre stand-in polling the transmission queue.
#include <gtest/gtest.h>
#include <signal.h>

#include "DemoHome.h"

namespace {

using demo_test::DemoHome;
using testing_support::U8;

TEST(PeerCommand, AnswersWhileItPollsAndStopsOnSigint) {
    DemoHome demo;
    std::string output = demo.Scratch("peer.txt");
    platform::Process peer;
    ASSERT_EQ(peer.Start(demo.Spec({"peer"}, output)), 0);
    for (auto name : {"DEMO0001.ent", "DEMO0001.trn", "DEMO0001.cop", "BAD0001.mft"})
        platform::RemoveFile(demo.File(std::string("upload/") + name));
    EXPECT_EQ(demo.Run({"send"}).exitCode, 0);
    // the peer may have taken the first line's message while the send was still putting the others:
    // the interrupt waits until it has answered all three, which the receive below counts on
    EXPECT_TRUE(DemoHome::WaitFor(output, "DEMO0001.MFT: " + U8(u8"受理 -> MFT201"), 60000, 3))
        << demo.Read("../peer.txt");
    ::kill(peer.Pid(), SIGINT);
    int exitCode = -1;
    ASSERT_EQ(peer.Wait(30000, exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(demo.Run({"receive"}).output.find(U8(u8"收到3条回执消息，保存3条")), std::string::npos);
}

TEST(PeerCommand, TakesNothingWhileTheSendingChannelIsStopped) {
    DemoHome demo;
    ASSERT_EQ(demo.Run({"send"}).exitCode, 1);
    platform::ProcessSpec status = demo.Spec({}, demo.Scratch("chl.txt"));
    status.argv = {"/bin/sh", "-c",
                   ". ./station.env && exec mqstandin chlstatus QMHost05 CHHost05Harvo02 STOPPED"};
    int exitCode = -1;
    ASSERT_EQ(platform::RunAndWait(status, 30000, exitCode), 0);
    ASSERT_EQ(exitCode, 0) << demo.Read("../chl.txt");

    auto peer = demo.Run({"peer", "--once"});
    EXPECT_EQ(peer.exitCode, 0) << peer.output;
    EXPECT_NE(peer.output.find(U8(u8"通道CHHost05Harvo02未运行，报文留在QXHost05Harvo02")), std::string::npos)
        << peer.output;
    EXPECT_NE(peer.output.find(U8(u8"取走0条报文")), std::string::npos);
}

// A batch is one unit of work: when a receipt cannot be put, none of the batch's messages leave the
// transmission queue, and all are answered once the queue takes puts again.
TEST(PeerCommand, ABatchThatCannotPutItsReceiptsLeavesEveryMessageQueued) {
    DemoHome demo;
    for (auto name : {"DEMO0001.ent", "DEMO0001.trn", "DEMO0001.cop", "BAD0001.mft"})
        platform::RemoveFile(demo.File(std::string("upload/") + name));
    ASSERT_EQ(demo.Run({"send"}).exitCode, 0);
    auto shell = [&](const std::string& command) {
        platform::ProcessSpec spec = demo.Spec({}, demo.Scratch("sh.txt"));
        spec.argv = {"/bin/sh", "-c", ". ./station.env && " + command};
        int exitCode = -1;
        EXPECT_EQ(platform::RunAndWait(spec, 30000, exitCode), 0);
        EXPECT_EQ(exitCode, 0) << command << "\n" << demo.Read("../sh.txt");
        return demo.Read("../sh.txt");
    };
    shell("echo \"alter ql('QLHost05IN') PUT(DISABLED)\" | runmqsc QMHost05");

    auto refused = demo.Run({"peer", "--once"});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find(U8(u8"发出0条回执")), std::string::npos) << refused.output;
    EXPECT_NE(shell("mqstandin depth QMHost05 QXHost05Harvo02").find(" 3"), std::string::npos);
    EXPECT_NE(demo.Read("log/peer/" + demo.Files("log/peer/").back()).find("reason 2051"), std::string::npos);

    shell("echo \"alter ql('QLHost05IN') PUT(ENABLED)\" | runmqsc QMHost05");
    auto answered = demo.Run({"peer", "--once"});
    EXPECT_EQ(answered.exitCode, 0) << answered.output;
    EXPECT_NE(answered.output.find(U8(u8"取走3条报文，受理3条，退单0条，发出3条回执")), std::string::npos)
        << answered.output;
    EXPECT_NE(demo.Run({"receive"}).output.find(U8(u8"收到3条回执消息，保存3条")), std::string::npos);
}

TEST(PeerCommand, MissingSettingsAreASetUpError) {
    testing_support::TempHome home;
    auto peer = testing_support::RunStationctl(home, {"peer", "--once"});
    EXPECT_EQ(peer.exitCode, 2);
    EXPECT_NE(peer.output.find("no settings file peer/peer.ini"), std::string::npos) << peer.output;
}

}  // namespace
