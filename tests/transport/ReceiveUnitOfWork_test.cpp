// A received message leaves its queue only with the commit; the MQ connection lives as long as the
// handles, and a queue manager restarted meanwhile is connected to again. Over the MQ stand-in library.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ExpLogHome.h"
#include "mqcontrol/MqLibrary.h"
#include "mqstandin/Admin.h"
#include "mqstandin/QueueManagerStore.h"
#include "platform/Environment.h"
#include "platform/SharedLibrary.h"
#include "transport/Transport.h"

namespace {

using testing_support::ExpLogHome;

// Both sections name the same queue, so what is sent through LOOP101 can be received through
// ENT201.
constexpr const char* kIni =
    "[LOOP101]\r\nqmgrName=QMHost05\r\nqName=QLHost05IN\r\n"
    "[ENT201]\r\nSignType=1\r\nqmgrName=QMHost05\r\nqName=QLHost05IN\r\n";

class ReceiveUnitOfWork : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(platform::SetEnv("MQSTANDIN_DATA", home.File("mq")), 0);
        std::string transcript;
        ASSERT_EQ(mqstandin::CreateStartedQueueManager(home.File("mq"), "QMHost05", "def ql('QLHost05IN')\n",
                                                       &transcript),
                  0)
            << transcript;
        home.Write("hvt/config/zez2a.ini", kIni);
        ASSERT_EQ(mq.Load(std::string(STATION_BIN_DIR) + "/" + platform::SharedLibraryFileName("mqstandin")),
                  0)
            << mq.LastError();
        // The transport finds hvt/config/zez2a.ini, written above, through this callback; it
        // captures the fixture, whose home must exist while the transport is used.
        options.transportHome = [this] { return std::optional<std::string>(home.File("hvt")); };
    }
    void TearDown() override { platform::UnsetEnv("MQSTANDIN_DATA"); }

    // Opens the queue manager's data anew on each call, beside the transport's own connection, so
    // a test sees what is really stored and not what the transport believes.
    std::unique_ptr<mqstandin::QueueManagerStore> Store() {
        std::unique_ptr<mqstandin::QueueManagerStore> store;
        EXPECT_EQ(mqstandin::QueueManagerStore::Open(home.File("mq"), "QMHost05", store),
                  mqstandin::kStoreOk);
        return store;
    }
    // The fixture defines a single queue, so the first entry is the one meant; -1 tells a missing
    // queue from an empty one, which gives 0.
    std::int64_t Depth() {
        std::vector<mqstandin::QueueDepth> depths;
        Store()->Depths(depths);
        return depths.empty() ? -1 : depths.front().depth;
    }

    ExpLogHome home;
    mqcontrol::MqLibrary mq;
    transport::TransportOptions options;
};

// The depth goes 2, 1 at the get, 2 after the backout, 1 after the next get and its commit, 0
// while "receipt 2" is held, and 1 once the handles are freed.
TEST_F(ReceiveUnitOfWork, AMessageLeavesTheQueueOnlyWithTheCommit) {
    transport::HvLibrary lib(mq);
    transport::Transport t(lib, options);
    ASSERT_EQ(t.ExpSendData("receipt 1", "LOOP101"), 0);
    ASSERT_EQ(t.ExpSendData("receipt 2", "LOOP101"), 0);
    std::string got;

    ASSERT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), 0);
    EXPECT_EQ(got, "receipt 1");
    // MQ counts a message off the depth at the get; until the commit it is held, not gone.
    EXPECT_EQ(Depth(), 1);
    EXPECT_EQ(t.ExpBackoutReceive(), 0);
    EXPECT_EQ(Depth(), 2) << "put back by the backout";

    ASSERT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), 0);
    EXPECT_EQ(got, "receipt 1") << "the one put back comes first again";
    EXPECT_EQ(t.ExpCommitReceive(), 0);
    EXPECT_EQ(Depth(), 1);

    ASSERT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), 0);
    EXPECT_EQ(got, "receipt 2");
    EXPECT_EQ(t.ExpFreeTransport(), 0);
    EXPECT_EQ(Depth(), 1) << "freeing the handles puts an uncommitted message back";
    // With the message already put back, a late commit succeeds and must not take it away.
    EXPECT_EQ(t.ExpCommitReceive(), 0) << "nothing held any more";
    EXPECT_NE(home.ExpLog().find("HVBackoutReceive: 接收的消息已放回队列"), std::string::npos);
    EXPECT_NE(home.ExpLog().find("HVFreeTransData: 接收后未确认的消息已放回队列"), std::string::npos);
}

TEST_F(ReceiveUnitOfWork, AQueueManagerRestartedBetweenTwoSendsIsConnectedToAgain) {
    transport::HvLibrary lib(mq);
    transport::Transport t(lib, options);
    ASSERT_EQ(t.ExpSendData("before", "LOOP101"), 0);
    {
        // The queue manager ends and starts while the transport still holds its connection from
        // the first send, and the block closes the store before the second.
        auto store = Store();
        ASSERT_EQ(store->End(), mqstandin::kStoreOk);
        ASSERT_EQ(store->Start(), mqstandin::kStoreOk);
    }
    EXPECT_EQ(t.ExpSendData("after", "LOOP101"), 0) << home.ExpLog();
    // "before" survived the restart and "after" was put exactly once, so reconnecting neither lost
    // nor doubled a message.
    EXPECT_EQ(Depth(), 2);
}

}  // namespace
