// The transport over the real MQ stand-in library, loaded at run time as the station loads it.
#include <gtest/gtest.h>

#include <algorithm>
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

// A put to the remote queue QRHost05Peer01IN is stored on its transmission queue QXHost05Peer01,
// which is why Depth is asked for that one. QLHost05SMALL holds a single message, so a second put
// meets a full queue.
constexpr const char* kMqsc =
    "def ql('QLHost05IN')\n"
    "def ql('QXHost05Peer01') USAGE(XMITQ)\n"
    "def qr('QRHost05Peer01IN') RQMNAME('QMPeer01') RNAME('QLPeer01IN') XMITQ('QXHost05Peer01')\n"
    "def ql('QLHost05PROGRESS')\n"
    "def ql('QLHost05SMALL') maxdepth(1)\n";

// LOOP101 and ENT201 name the same local queue, so what is sent under the first can be received
// under the second. NOQUEUE names a queue that kMqsc does not define, and of these profiles MFT101
// alone has a progressQName.
constexpr const char* kIni =
    "[MFT101]\r\nSignType=0\r\nqmgrName=QMHost05\r\nqName=QRHost05Peer01IN\r\n"
    "progressQName=QLHost05PROGRESS\r\n"
    "[LOOP101]\r\nqmgrName=QMHost05\r\nqName=QLHost05IN\r\n"
    "[NOQUEUE]\r\nqmgrName=QMHost05\r\nqName=QLNOWHERE\r\n"
    "[SMALL101]\r\nqmgrName=QMHost05\r\nqName=QLHost05SMALL\r\n"
    "[ENT201]\r\nSignType=1\r\nqmgrName=QMHost05\r\nqName=QLHost05IN\r\n";

class TransportOverMqStandin : public ::testing::Test {
  protected:
    // The directory given in MQSTANDIN_DATA has to be the one the queue manager is created in, or
    // the loaded library and the store opened by Depth would look at different data. The ASSERTs
    // end the set-up at the first failed step, and gtest then skips the test body.
    void SetUp() override {
        ASSERT_EQ(platform::SetEnv("MQSTANDIN_DATA", home.File("mq")), 0);
        std::string transcript;
        ASSERT_EQ(mqstandin::CreateStartedQueueManager(home.File("mq"), "QMHost05", kMqsc, &transcript), 0)
            << transcript;
        home.Write("hvt/config/zez2a.ini", kIni);
        ASSERT_EQ(mq.Load(std::string(STATION_BIN_DIR) + "/" + platform::SharedLibraryFileName("mqstandin")),
                  0)
            << mq.LastError();
        // The lambda keeps a pointer to the fixture. That holds because the transports are locals
        // of the test bodies and are gone before the fixture is.
        options.transportHome = [this] { return std::optional<std::string>(home.File("hvt")); };
    }
    // The variable belongs to the whole process, so it would otherwise still point at this test's
    // directory when the next test runs.
    void TearDown() override { platform::UnsetEnv("MQSTANDIN_DATA"); }

    // Reads the depth from the store itself, not through a transport, so a check does not lean on
    // the code under test. A queue that is not listed gives -1, which keeps it apart from an empty
    // one with 0.
    std::int64_t Depth(const std::string& queue) {
        std::unique_ptr<mqstandin::QueueManagerStore> store;
        EXPECT_EQ(mqstandin::QueueManagerStore::Open(home.File("mq"), "QMHost05", store),
                  mqstandin::kStoreOk);
        std::vector<mqstandin::QueueDepth> depths;
        store->Depths(depths);
        for (const auto& d : depths)
            if (d.name == queue) return d.depth;
        return -1;
    }

    // Members are destroyed in reverse order, so the home directory object outlives both the
    // loaded library and the options that refer to it.
    ExpLogHome home;
    mqcontrol::MqLibrary mq;
    transport::TransportOptions options;
};

TEST_F(TransportOverMqStandin, MessageComesBackByteIdenticalAndTheEmptyQueueGivesOne) {
    transport::HvLibrary lib(mq);
    transport::Transport t(lib, options);
    // A control byte, DEL and two bytes above 0x7F would show any character conversion on the way.
    // With the 300000 bytes added below, the message stays well under the 4 << 20 (4194304) byte
    // receive limit.
    std::string message = "ENT201 回执 \x01\x7F\x80\xFF";
    message += std::string(300000, 'r');  // receipts can be long
    EXPECT_EQ(t.ExpSendData(message, "LOOP101"), 0);
    EXPECT_EQ(t.ExpSendData("second", "LOOP101"), 0);
    std::string got;
    EXPECT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), 0);
    EXPECT_EQ(got, message);
    EXPECT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), 0);
    EXPECT_EQ(got, "second");
    EXPECT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), 1);
    EXPECT_EQ(t.ExpFreeTransport(), 0);
}

TEST_F(TransportOverMqStandin, SendToTheRemoteQueueLandsOnItsTransmissionQueue) {
    transport::HvLibrary lib(mq);
    transport::Transport t(lib, options);
    EXPECT_EQ(t.ExpSendData("manifest line", "MFT101"), 0);
    EXPECT_EQ(Depth("QXHost05Peer01"), 1);
    // The other local queue must stay at 0: the message waits for the peer and is not delivered
    // here.
    EXPECT_EQ(Depth("QLHost05IN"), 0);
}

// Puts under syncpoint reach the queue only with the commit (another connection cannot take them
// before); a backout takes them all back. A message taken again after a backout keeps its MsgId, and
// every message has one of its own.
TEST_F(TransportOverMqStandin, PutsInAUnitWaitForTheCommitAndMessagesKeepTheirIds) {
    transport::HvLibrary lib(mq), otherLib(mq);
    transport::Transport t(lib, options), other(otherLib, options);
    std::string got, first, second, again;
    // The backed-out put comes first on purpose. If it survived, the depth below would be 4
    // instead of 3 and "dropped" would be received ahead of "one".
    EXPECT_EQ(t.ExpSendDataInUnit("dropped", "LOOP101"), 0);
    EXPECT_EQ(t.ExpBackout(), 0);
    for (auto m : {"one", "two", "three"}) EXPECT_EQ(t.ExpSendDataInUnit(m, "LOOP101"), 0);
    EXPECT_EQ(other.ExpReceiveData(got, 4 << 20, "ENT201", 1), 1) << "not before the commit";
    EXPECT_EQ(t.ExpCommit(), 0);
    EXPECT_EQ(Depth("QLHost05IN"), 3) << "the backed-out put never arrived";

    EXPECT_EQ(other.ExpReceiveData(got, 4 << 20, "ENT201", 1, &first), 0);
    EXPECT_EQ(got, "one");
    EXPECT_EQ(other.ExpReceiveData(got, 4 << 20, "ENT201", 1, &second), 0);
    // MQ's MsgId field is 24 bytes long, and it may hold zero bytes, so the length is checked on
    // the string and not by a C-string comparison.
    EXPECT_EQ(first.size(), 24u);
    EXPECT_NE(first, std::string(24, '\0'));
    EXPECT_NE(first, second);
    // Both gets were in one unit, so this puts back "one" and "two" together, in their old places:
    // the next get finds "one" again, with the id it had the first time.
    EXPECT_EQ(other.ExpBackout(), 0);
    EXPECT_EQ(other.ExpReceiveData(got, 4 << 20, "ENT201", 1, &again), 0);
    EXPECT_EQ(got, "one");
    EXPECT_EQ(again, first);
    EXPECT_EQ(other.ExpFreeTransport(), 0);
    EXPECT_EQ(Depth("QLHost05IN"), 3) << "freeing the handles backs the get out";
}

// A file's progress note and its lines are one unit of work: both arrive with the commit, both go
// with a backout or with a process that never commits; a note replaced under its key stays one.
TEST_F(TransportOverMqStandin, ProgressNotesCountOnlyWithTheCommitOfTheirMessages) {
    transport::HvLibrary lib(mq), readerLib(mq);
    transport::Transport t(lib, options), reader(readerLib, options);
    std::vector<std::string> notes;
    const std::string keyA(24, 'a'), keyB(24, 'b');
    EXPECT_EQ(t.ExpSendDataInUnit("line 1", "MFT101"), 0);
    EXPECT_EQ(t.ExpNoteProgressInUnit("MFT101", keyA, "A 1"), 0);
    EXPECT_EQ(reader.ExpReadProgress("MFT101", notes), 0);
    EXPECT_TRUE(notes.empty()) << "not before the commit";
    EXPECT_EQ(t.ExpCommit(), 0);

    // Replacing a note takes away the old one and puts the new one in the same unit. The backout
    // therefore has to bring "A 1" back as well as drop "A 2", "B 1" and the line.
    EXPECT_EQ(t.ExpSendDataInUnit("line 2", "MFT101"), 0);
    EXPECT_EQ(t.ExpNoteProgressInUnit("MFT101", keyA, "A 2"), 0);
    EXPECT_EQ(t.ExpNoteProgressInUnit("MFT101", keyB, "B 1"), 0);
    EXPECT_EQ(t.ExpBackout(), 0);
    EXPECT_EQ(reader.ExpReadProgress("MFT101", notes), 0);
    EXPECT_EQ(notes, std::vector<std::string>{"A 1"}) << "the backout took the new notes back";
    EXPECT_EQ(Depth("QXHost05Peer01"), 1);

    EXPECT_EQ(t.ExpSendDataInUnit("line 2", "MFT101"), 0);
    EXPECT_EQ(t.ExpNoteProgressInUnit("MFT101", keyA, "A 2"), 0);
    EXPECT_EQ(t.ExpNoteProgressInUnit("MFT101", keyB, "B 1"), 0);
    EXPECT_EQ(t.ExpCommit(), 0);
    EXPECT_EQ(reader.ExpReadProgress("MFT101", notes), 0);
    // Sorted because the test does not rely on the order in which the notes are read.
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{"A 2", "B 1"})) << "one note a key, and reading leaves them";
    EXPECT_EQ(reader.ExpReadProgress("MFT101", notes), 0);
    EXPECT_EQ(notes.size(), 2u);

    EXPECT_EQ(t.ExpForgetProgressInUnit("MFT101", keyA), 0);
    EXPECT_EQ(t.ExpSendDataInUnit("line 3", "MFT101"), 0);
    EXPECT_EQ(t.ExpNoteProgressInUnit("MFT101", keyB, "B 2"), 0);
    EXPECT_EQ(t.ExpFreeTransport(), 0);  // as a process that ends before its commit
    EXPECT_EQ(reader.ExpReadProgress("MFT101", notes), 0);
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{"A 2", "B 1"}));
    EXPECT_EQ(Depth("QXHost05Peer01"), 2);

    // The transport was freed above, so this call has to open its handles again before it can
    // work.
    EXPECT_EQ(t.ExpForgetProgressInUnit("MFT101", keyA), 0);
    EXPECT_EQ(t.ExpCommit(), 0);
    EXPECT_EQ(reader.ExpReadProgress("MFT101", notes), 0);
    EXPECT_EQ(notes, std::vector<std::string>{"B 1"});
    EXPECT_EQ(reader.ExpReadProgress("LOOP101", notes), transport::kNoProgressQueue);
}

// What failed is told by MQ's reason code, so that a queue that is full now is told from a message
// that no queue could take; a later success does not keep an old reason.
TEST_F(TransportOverMqStandin, AFailedPutOrCommitTellsMqsReasonCode) {
    transport::HvLibrary lib(mq);
    transport::Transport t(lib, options);
    // One committed message fills the queue to its maxdepth of 1. The refusal of "two" is then
    // told by the put itself, not put off until a commit.
    EXPECT_EQ(t.ExpSendDataInUnit("one", "SMALL101"), 0);
    EXPECT_EQ(t.ExpCommit(), 0);
    EXPECT_EQ(t.LastMqReason(), 0);
    EXPECT_EQ(t.ExpSendDataInUnit("two", "SMALL101"), -1);
    EXPECT_EQ(t.LastMqReason(), MQRC_Q_FULL);
    EXPECT_EQ(t.ExpSendDataInUnit("m", "NOQUEUE"), -1);
    EXPECT_EQ(t.LastMqReason(), MQRC_UNKNOWN_OBJECT_NAME);
    EXPECT_EQ(t.ExpSendDataInUnit("m", "LOOP101"), 0);
    EXPECT_EQ(t.LastMqReason(), 0);
}

TEST_F(TransportOverMqStandin, MissingQueueAndStoppedQueueManagerFailWithMqsReasons) {
    transport::HvLibrary lib(mq);
    transport::Transport t(lib, options);
    // Sent while the queue manager still runs, so the connection succeeds and the failure comes
    // from opening the queue. The sends after End fail one step earlier.
    EXPECT_EQ(t.ExpSendData("m", "NOQUEUE"), -1);
    std::unique_ptr<mqstandin::QueueManagerStore> store;
    ASSERT_EQ(mqstandin::QueueManagerStore::Open(home.File("mq"), "QMHost05", store), mqstandin::kStoreOk);
    ASSERT_EQ(store->End(), mqstandin::kStoreOk);
    EXPECT_EQ(t.ExpSendData("m", "LOOP101"), -1);
    std::string got;
    EXPECT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), -1);
    std::string opened = "成功打开工厂句柄! ";
    // Code -11 with reason 2085 is the failed MQOPEN, -10 with reason 2059 the failed MQCONN. That
    // the second call reports MQCONN shows that it connects anew after the earlier failure. The
    // opened line is written again for each of the three calls.
    EXPECT_EQ(home.ExpLog(),
              ExpLogHome::Lines(
                  {opened,
                   "call HVSendData error! code[-11], errmsg[MQOPEN QLNOWHERE failed: completion code 2, "
                   "reason 2085]",
                   opened,
                   "call HVSendData error! code[-10], errmsg[MQCONN QMHost05 failed: completion code 2, "
                   "reason 2059]",
                   opened,
                   "call HVReceiveData error! code[-10], errmsg[MQCONN QMHost05 failed: completion code "
                   "2, reason 2059]"}));
}

}  // namespace
