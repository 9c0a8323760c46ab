// The whole road on a demo home, through the built programs: flat files dropped in upload/ go out with
// `stationctl send`, the data-centre stand-in answers them with `stationctl peer --once`, and
// `stationctl receive` delivers the receipts into download/.
#include <gtest/gtest.h>

#include "DemoHome.h"
#include "log/TimeText.h"
#include "platform/Clock.h"

namespace {

using demo_test::DemoHome;
using testing_support::U8;

// Each test makes its own demo home and, apart from the last, runs send, peer and receive in that
// order, because each command works on what the one before left in the queues. Results are judged
// by exit codes, printed totals and the files found in the home. Two tests first put a wrong
// certificate in place, one on the data centre's side and one on the station's, to see who refuses
// what. Today() supplies the date that names the backup and error directories and the logs.
std::string Today() {
    return logs::FormatToday(platform::DefaultClock());
}

// The search goes on one character after each match, so overlapping matches count as well.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::size_t CountPrefix(const std::vector<std::string>& names, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }));
}

TEST(DemoRoad, AFlatFileGoesOutIsAnsweredAndItsReceiptsAreDelivered) {
    DemoHome demo;
    ASSERT_EQ(demo.Files("upload").size(), 5u) << "four good samples and a faulty manifest";

    // The faulty file does not stop the others: the run goes through all five and only the exit
    // code tells of the fault.
    auto send = demo.Run({"send"});
    EXPECT_EQ(send.exitCode, 1) << "the faulty manifest is a fault found\n" << send.output;
    EXPECT_NE(send.output.find(U8(u8"DEMO0001.MFT: 上载成功")), std::string::npos) << send.output;
    EXPECT_NE(send.output.find(U8(u8"BAD0001.MFT: 舱单数据检查失败-错误原因：")), std::string::npos);
    EXPECT_NE(send.output.find(U8(u8"4个文件上载成功，1个文件失败，12条报文已发送")), std::string::npos);
    // Every file has left upload/: the good ones went to the dated backup directory, the faulty
    // one to the dated error directory.
    EXPECT_TRUE(demo.Files("upload").empty());
    EXPECT_EQ(demo.Files("backup/" + Today()),
              (std::vector<std::string>{"DEMO0001.cop", "DEMO0001.ent", "DEMO0001.mft", "DEMO0001.trn"}));
    EXPECT_EQ(demo.Files("error/" + Today()), std::vector<std::string>{"BAD0001.mft"});

    auto peer = demo.Run({"peer", "--once"});
    EXPECT_EQ(peer.exitCode, 0) << peer.output;
    EXPECT_NE(peer.output.find(U8(u8"取走12条报文，受理12条，退单0条，发出20条回执")), std::string::npos)
        << peer.output;

    auto receive = demo.Run({"receive"});
    EXPECT_EQ(receive.exitCode, 0) << receive.output;
    EXPECT_NE(receive.output.find(U8(u8"收到20条回执消息，保存20条，隔离0条")), std::string::npos)
        << receive.output;
    std::vector<std::string> delivered = demo.Files("download");
    // The two prefixes together account for every file, so no receipt of another kind was
    // delivered.
    EXPECT_EQ(CountPrefix(delivered, "PTRCV") + CountPrefix(delivered, "PTAUD"), delivered.size());
    // Only a lower bound, since receipts of one type may share a file.
    EXPECT_GE(CountPrefix(delivered, "PTRCV"), 4u) << "201 receipts of the four types";
    EXPECT_GE(CountPrefix(delivered, "PTAUD"), 3u) << "301 receipts of declarations, transfers and filings";
    // The sample name stands only for its length, which all delivered names must have.
    for (const auto& name : delivered)
        EXPECT_EQ(name.size(), std::string("PTRCV202605060930070042.ENT").size());
    EXPECT_TRUE(demo.Files("receipt-backup").empty());
    EXPECT_TRUE(demo.Files("quarantine").empty());

    // every receipt body went into a delivered file, and the station noted each
    std::string all;
    for (const auto& name : delivered) all += demo.Read("download/" + name);
    // Twenty heads and twenty line ends match the twenty receipts reported above, so none was lost
    // or written twice.
    EXPECT_EQ(Count(all, "00000008RCPTHEAD"), 20u);
    EXPECT_EQ(Count(all, "\r\n"), 20u);
    std::string checkLog = demo.Read("log/chklog" + Today() + ".log");
    EXPECT_EQ(Count(checkLog, "\r\n"), 20u);
    EXPECT_NE(checkLog.find("总单号[CA1057"), std::string::npos) << "the voyage number of the samples";
    std::string records = demo.Read("log/MFT/MFT" + Today() + "_file.log");
    // These records count files, not messages: one for each delivered file, and four for the good
    // uploads.
    EXPECT_EQ(Count(records, "\t下载成功\r\n"), delivered.size());
    EXPECT_EQ(Count(records, "\t上载成功\r\n"), 4u);

    auto again = demo.Run({"receive"});
    // An empty queue is a normal end, not a fault.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.output.find(U8(u8"收到0条回执消息")), std::string::npos) << "the queue is empty now";
}

TEST(DemoRoad, MessagesWhoseSignatureTheDataCentreRefusesAreAnsweredWith901) {
    DemoHome demo;
    // the data centre holds the wrong certificate for this station
    std::string ini = demo.Read("peer/peer.ini");
    // 32 is the length of the entry being replaced: 19 characters up to and including the equals
    // sign and 13 for the path.
    ini.replace(ini.find("StationCertificate=card/card.cer"), 32, "StationCertificate=peer/card.cer");
    demo.Write("peer/peer.ini", ini);
    // Only the good manifest stays in upload/, so the messages and receipts below all stem from
    // it.
    for (auto name : {"DEMO0001.ent", "DEMO0001.trn", "DEMO0001.cop", "BAD0001.mft"})
        platform::RemoveFile(demo.File(std::string("upload/") + name));

    // Sending succeeds because the wrong certificate is on the data centre's side and shows only
    // when the peer checks the signature.
    EXPECT_EQ(demo.Run({"send"}).exitCode, 0);
    auto peer = demo.Run({"peer", "--once"});
    EXPECT_NE(peer.output.find(U8(u8"退单（签名验证失败） -> MFT901")), std::string::npos) << peer.output;
    auto receive = demo.Run({"receive"});
    // A refusal is itself a receipt the station accepts, so receive reports no fault and delivers
    // it.
    EXPECT_EQ(receive.exitCode, 0) << receive.output;
    std::vector<std::string> delivered = demo.Files("download");
    ASSERT_EQ(delivered.size(), 1u);
    // The refusal arrives under CTRCV, not under the PTRCV and PTAUD of accepted messages, and
    // keeps the extension of its type.
    EXPECT_EQ(delivered[0].rfind("CTRCV", 0), 0u);
    EXPECT_EQ(delivered[0].substr(delivered[0].size() - 4), ".MFT");
}

TEST(DemoRoad, AReceiptNotSignedByTheDataCentreIsQuarantinedNotDelivered) {
    DemoHome demo;
    // the station checks receipts against a certificate that is not the data centre's
    platform::CopyFile(demo.File("card/card.cer"), demo.File("port.cer"), false);
    for (auto name : {"DEMO0001.ent", "DEMO0001.trn", "DEMO0001.cop", "BAD0001.mft"})
        platform::RemoveFile(demo.File(std::string("upload/") + name));
    demo.Run({"send"});
    demo.Run({"peer", "--once"});
    auto receive = demo.Run({"receive"});
    // Receipts that fail the signature check make the run end with 1, although all of them were
    // fetched.
    EXPECT_EQ(receive.exitCode, 1) << receive.output;
    EXPECT_NE(receive.output.find(U8(u8"收到3条回执消息，保存0条，隔离3条")), std::string::npos)
        << receive.output;
    EXPECT_TRUE(demo.Files("download").empty());
    // One file for each of the three receipts, so what was refused is kept and can be looked at.
    EXPECT_EQ(demo.Files("quarantine").size(), 3u);
    EXPECT_NE(demo.Read("log/exp/exp" + Today() + ".log").find("ERR: 验签失败,ret=[-21]."),
              std::string::npos);
}

TEST(DemoRoad, DemoInitRefusesAHomeThatIsThereAlready) {
    DemoHome demo;
    // DemoHome has already filled this directory. The temporary home is only the place the second
    // init is run from.
    auto again = testing_support::RunStationctl(testing_support::TempHome(), {"demo", "init", demo.Dir()});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.output.find("not empty"), std::string::npos) << again.output;
}

}  // namespace
