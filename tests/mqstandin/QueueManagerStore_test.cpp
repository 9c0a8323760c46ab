// The store below the commands and the library: file names, what ending a queue manager does to its
// channels, and its clock.
#include <filesystem>

#include "StandinFixture.h"
#include "mqstandin/Names.h"
#include "support/PosixOnly.h"

namespace mqstandin_test {
namespace {

using mqstandin::QueueManagerStore;

TEST(QueueManagerStoreFiles, EveryValidNameGetsOneFileInTheDataDirectory) {
    POSIX_ONLY("names that differ only by case share a file on Windows");
    testing_support::TempHome home;
    const std::string dir = home.File("mq");
    for (const char* name : {"QM/A%B", "QM.A_1", "..", "qmLower"}) {
        ASSERT_EQ(QueueManagerStore::Create(dir, name), mqstandin::kStoreOk) << name;
        std::filesystem::path file = QueueManagerStore::FilePath(dir, name);
        EXPECT_EQ(file.parent_path(), std::filesystem::path(dir)) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << name;
    }
    EXPECT_EQ(QueueManagerStore::List(dir), (std::vector<std::string>{"..", "QM.A_1", "QM/A%B", "qmLower"}));
    for (const char* bad :
         {"", "QM A", "QM'1", "QM\\1", "Q1234567890123456789012345678901234567890123456789"})
        EXPECT_EQ(QueueManagerStore::Create(dir, bad), mqstandin::kBadName) << bad;
    EXPECT_EQ(QueueManagerStore::Create(dir, "QM.A_1"), mqstandin::kQueueManagerExists);
    std::unique_ptr<QueueManagerStore> store;
    EXPECT_EQ(QueueManagerStore::Open(dir, "QMmissing", store), mqstandin::kNoSuchQueueManager);
    // A name is case-sensitive, as in MQ.
    EXPECT_EQ(QueueManagerStore::Open(dir, "QMLOWER", store), mqstandin::kNoSuchQueueManager);
}

TEST(QueueManagerStoreFiles, AFileThatIsNoQueueManagerIsAStoreFailure) {
    testing_support::TempHome home;
    home.Write("mq/QMJunk.qm", "this is not a database, just some text of a good length for a header....");
    std::unique_ptr<QueueManagerStore> store;
    EXPECT_EQ(QueueManagerStore::Open(home.File("mq"), "QMJunk", store), mqstandin::kStoreFailed);
}

class QueueManagerStoreChannels : public StandinTest {};

TEST_F(QueueManagerStoreChannels, EndingKeepsStoppedChannelsStoppedAndTheRestLoseTheirStatus) {
    POSIX_ONLY("removing a store file that is still open");
    const auto fixed = std::chrono::system_clock::from_time_t(1706664605);  // 2024-01-31 01:30:05 UTC
    std::unique_ptr<QueueManagerStore> store;
    ASSERT_EQ(QueueManagerStore::Open(dataDir_, kQmgr, store, [fixed] { return fixed; }),
              mqstandin::kStoreOk);
    ASSERT_EQ(store->StartChannel("CHHost05Peer01"), mqstandin::kStoreOk);
    ASSERT_EQ(store->StartChannel("CHPeer01Host05"), mqstandin::kStoreOk);
    ASSERT_EQ(store->StopChannel("CHPeer01Host05", false), mqstandin::kStoreOk);

    mqstandin::ChannelRecord c;
    ASSERT_EQ(store->FindChannel("CHHost05Peer01", c), mqstandin::kStoreOk);
    EXPECT_EQ(c.startDate, mqstandin::ChannelDate(fixed));
    EXPECT_EQ(c.startTime, mqstandin::ChannelTime(fixed));
    EXPECT_TRUE(c.lastMsgDate.empty());

    ASSERT_EQ(store->End(), mqstandin::kStoreOk);
    ASSERT_EQ(store->FindChannel("CHHost05Peer01", c), mqstandin::kStoreOk);
    EXPECT_FALSE(c.status);
    ASSERT_EQ(store->FindChannel("CHPeer01Host05", c), mqstandin::kStoreOk);
    EXPECT_EQ(c.status, MQCHS_STOPPED);
    EXPECT_EQ(store->End(), mqstandin::kQueueManagerNotRunning);
    EXPECT_EQ(store->StopChannel("CHHost05Peer01", false), mqstandin::kChannelNotActive);
    EXPECT_EQ(QueueManagerStore::Delete(dataDir_, kQmgr), mqstandin::kStoreOk);
}

}  // namespace
}  // namespace mqstandin_test
