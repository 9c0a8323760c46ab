// stationctl receive on a demo home with many receipts waiting: two passes started together deliver
// every receipt once, and a message the receive buffer cannot hold blocks nothing behind it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "DemoHome.h"
#include "log/TimeText.h"
#include "mqstandin/QueueManagerStore.h"
#include "platform/Clock.h"
#include "upload/SampleLines.h"

namespace {

using demo_test::DemoHome;
using testing_support::U8;

constexpr const char* kQueueManager = "QMHost05";
constexpr const char* kIncoming = "QLHost05IN";  // peer/peer.ini's ReplyQueue

// `files` manifests of `lines` lines each, every line with a voyage of its own, sent and answered by
// the data-centre stand-in. Returns how many receipts it put on the station's incoming queue.
int SendAndAnswer(const DemoHome& demo, int files, int lines) {
    // The demo's own flat files have to go first, or their receipts would be counted along with
    // those of the generated lines.
    for (const auto& name : demo.Files("upload")) platform::RemoveFile(demo.File("upload/" + name));
    for (int f = 0; f < files; ++f) {
        std::string content;
        for (int l = 0; l < lines; ++l) {
            char voyage[32];
            std::snprintf(voyage, sizeof voyage, "R%03dL%03d", f, l);
            content += sample::MftLine(1, {{"VOYAGE_NO", voyage}}, {{"VOYAGE_NO", voyage}}) + "\r\n";
        }
        demo.Write("upload/R" + std::to_string(f) + ".mft", content);
    }
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns int. After a failure the function goes on, and the caller's check of
    // the count stops the test.
    auto send = demo.Run({"send"});
    EXPECT_EQ(send.exitCode, 0) << send.output;
    auto peer = demo.Run({"peer", "--once"});
    EXPECT_EQ(peer.exitCode, 0) << peer.output;
    // The count is read from the digits straight after this word; atoi stops at the first
    // character that is not a digit. If the word is missing the result is -1, which the callers'
    // ASSERT_GE rejects.
    std::size_t at = peer.output.find(U8(u8"发出"));
    return at == std::string::npos ? -1 : std::atoi(peer.output.c_str() + at + U8(u8"发出").size());
}

// Every receipt line of the files in download/, with how often it came.
std::map<std::string, int> DeliveredLines(const DemoHome& demo) {
    // The whole line is the key, so a receipt counts as repeated whether it came twice in one file
    // or once in each of two files.
    std::map<std::string, int> lines;
    for (const auto& name : demo.Files("download")) {
        std::string text = demo.Read("download/" + name), line;
        std::istringstream in(text);
        while (std::getline(in, line))
            if (!line.empty()) ++lines[line];
    }
    return lines;
}

// 40 files of 25 lines make 1000 lines, hence at least 1000 receipts. Both processes are started
// before either is waited for, so that they compete for the same queue, and --wait lets the later
// one wait its turn instead of giving up.
TEST(ReceiveCommand, TwoStartedTogetherDeliverEveryReceiptOnce) {
    DemoHome demo;
    const int waiting = SendAndAnswer(demo, 40, 25);
    ASSERT_GE(waiting, 1000);
    platform::Process first, second;
    ASSERT_EQ(first.Start(demo.Spec({"receive", "--wait", "600"}, demo.Scratch("first.txt"))), 0);
    ASSERT_EQ(second.Start(demo.Spec({"receive", "--wait", "600"}, demo.Scratch("second.txt"))), 0);
    int firstCode = -1, secondCode = -1;
    ASSERT_EQ(first.Wait(600000, firstCode), 0);
    ASSERT_EQ(second.Wait(600000, secondCode), 0);
    EXPECT_EQ(firstCode, 0) << demo.Read("../first.txt");
    EXPECT_EQ(secondCode, 0) << demo.Read("../second.txt");

    std::map<std::string, int> delivered = DeliveredLines(demo);
    int twice = 0;
    // Adds one for a line that came more than once, however often. The size of the map proves only
    // that no receipt is missing, since a duplicate adds no key; both checks together prove
    // exactly once.
    for (const auto& [line, times] : delivered) twice += times > 1;
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(waiting));
    EXPECT_EQ(twice, 0);
    EXPECT_TRUE(demo.Files("receipt-backup").empty());
    for (const auto& name : demo.Files("download")) EXPECT_NE(name.front(), '.') << name;
}

TEST(ReceiveCommand, AMessageTooLongForTheBufferIsQuarantinedWholeAndTheReceiptsBehindItDelivered) {
    DemoHome demo;
    std::string huge(5 * 1024 * 1024, 'x');
    // Marks the start of each 4096-byte block with a letter running from a to z and round again:
    // offset 0 gets 'a', 4096 gets 'b', 26 * 4096 gets 'a' again. In a plain run of x, swapped or
    // repeated blocks would go unnoticed.
    for (std::size_t i = 0; i < huge.size(); i += 4096) huge[i] = static_cast<char>('a' + i / 4096 % 26);
    {
        // The enclosing block closes the store again before the commands below open the same queue
        // manager from processes of their own.
        std::unique_ptr<mqstandin::QueueManagerStore> store;
        ASSERT_EQ(mqstandin::QueueManagerStore::Open(demo.File("mqdata"), kQueueManager, store),
                  mqstandin::kStoreOk);
        mqstandin::QueueManagerState state;
        store->ReadState(state);
        // a queue takes such a message only with its MAXMSGL raised, as on MQ
        mqstandin::QueueDefinition queue;
        // The existing definition is read first and only its length limit is changed, so the queue
        // keeps its other attributes. 8 MiB leaves room for the 5 MiB message.
        ASSERT_EQ(store->FindQueue(kIncoming, queue), mqstandin::kStoreOk);
        queue.maxMessageLength = 8 * 1024 * 1024;
        ASSERT_EQ(store->DefineQueue(queue, true), mqstandin::kStoreOk);
        mqstandin::StoredMessage m;
        m.data = huge;
        ASSERT_EQ(store->Put(state.startCount, kIncoming, m), mqstandin::kStoreOk);
    }
    // Called only after the long message has been put, so that the receipts stand behind it in the
    // queue.
    const int behind = SendAndAnswer(demo, 4, 25);
    ASSERT_GE(behind, 100);

    auto receive = demo.Run({"receive"});
    EXPECT_EQ(receive.exitCode, 1) << "a quarantined message is a fault found\n" << receive.output;
    // The long message counts as received but not as saved: with 100 receipts behind it, the line
    // reads 101 received, 100 saved, 1 quarantined.
    EXPECT_NE(receive.output.find(U8(u8"收到") + std::to_string(behind + 1) + U8(u8"条回执消息，保存") +
                                  std::to_string(behind) + U8(u8"条，隔离1条")),
              std::string::npos)
        << receive.output;
    EXPECT_EQ(DeliveredLines(demo).size(), static_cast<std::size_t>(behind));
    std::vector<std::string> kept = demo.Files("quarantine");
    ASSERT_EQ(kept.size(), 1u);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 5 MiB strings when they
    // differ.
    EXPECT_TRUE(demo.Read("quarantine/" + kept[0]) == huge) << "kept whole, byte for byte";
    const std::string today = logs::FormatToday(platform::DefaultClock());
    EXPECT_NE(demo.Read("log/MFT/MFT" + today + "_file.log").find("quarantine/" + kept[0] + "\t下载\t"),
              std::string::npos);
    EXPECT_NE(demo.Read("log/MFT/MFT" + today + ".log").find("超过接收缓冲区"), std::string::npos);
    // A second pass finds the queue empty, so the long message was really taken off and will not
    // be quarantined anew with each pass.
    EXPECT_NE(demo.Run({"receive"}).output.find(U8(u8"收到0条回执消息")), std::string::npos)
        << "nothing left";
}

}  // namespace
