// What a rebuild reads out of one file's text: the sent times of the record files, the names of the
// backup directories, and the receipts of the receipt files, as the index gets them back.
#include "rebuild/RebuildReading.h"

#include <gtest/gtest.h>

#include "download/ReceiptNames.h"

namespace {

// A receipt file's line of the key numbers `bill` of voyage CA1057, of `code` at `time`.
std::string ReceiptLine(const std::string& code, const std::string& bill, const std::string& time) {
    std::string data =
        "CA1057" + std::string(26, ' ') + bill + std::string(32 - bill.size(), ' ') + code + time + "0";
    std::string length = std::to_string(data.size());
    return "00000008RCPTHEAD" + std::string(8 - length.size(), '0') + length + data;
}

TEST(ReadSentTimes, OnlyWholeRecordsOfFilesSentGiveTheirTimeByNameAndDay) {
    const std::string text =
        "A.MFT\t上载\t2026/12/22-09:00:00\t2026/12/22-10:00:00\t上载成功\r\n"
        "B.MFT\t上载\t2026/12/22-09:00:00\t2026/12/22-10:00:01\t数据放入mq队列错误\r\n"  // not sent
        "C.ENT\t下载\t2026/12/22-09:00:00\t2026/12/22-10:00:02\t上载成功\r\n"            // not an upload
        "D.MFT\t上载\t2026/12/22-09:00:00\t2026/12\t上载成功\r\n"                        // time cut short
        "E.MFT\t上载\t2026/12/22-09:00:00\t2026/12/22-10:00:03\t上载成功\textra\r\n"     // six fields
        "A.MFT\t上载\t2026/12/22-09:00:00\t2026/12/22-11:30:00\t上载成功\n"    // sent again: later wins
        "A.MFT\t上载\t2026/12/23-09:00:00\t2026/12/23-08:00:00\t上载成功\r\n"  // another day
        "F.MFT\t上载\t2026/12/22-09:00:00\t2026/12/22-12:00:00\t上载成";       // cut by a kill
    rebuild::SentTimes times;
    rebuild::ReadSentTimes(text, times);
    const rebuild::SentTimes expected = {{{"A.MFT", "20261222"}, "2026/12/22-11:30:00"},
                                         {{"A.MFT", "20261223"}, "2026/12/23-08:00:00"}};
    EXPECT_EQ(times, expected);
}

TEST(SentName, TheNameAFileWasSentUnderOrNoneForAnotherFile) {
    const struct {
        const char* onDisk;
        const char* sent;
    } cases[] = {
        {"demo0001.mft", "DEMO0001.MFT"},
        {"X.ENT.12345", "X.ENT"},  // the suffix the move added
        {"X.ENT.12a", ""},
        {"X.ENT.", ""},
        {"notes.txt", ""},
        {"X.TXT.1", ""},
        {"\xff\xfe.MFT", ""},  // no name GBK can hold
    };
    for (const auto& c : cases) EXPECT_EQ(rebuild::SentName(c.onDisk), c.sent) << c.onDisk;
}

TEST(ReceiptCodeOf, TheCodeOfAReceiptFileNameOrNone) {
    for (const char* code : {"ENT201", "ENT301", "MFT901", "TRN201", "COP301"}) {
        std::string name = download::ReceiptFileName(code, "202612221001").value_or("");
        EXPECT_EQ(rebuild::ReceiptCodeOf(name), code) << name;
    }
    for (const char* other : {"", "PTRCV.ENT", "NOTES.TXT", "PTRCV20261222100100.XYZ"})
        EXPECT_EQ(rebuild::ReceiptCodeOf(other), "") << other;
}

TEST(ReadReceipts, EveryReceiptLineByItsLineNumberOthersPassedOver) {
    const std::string text = ReceiptLine("ENT301", "HAWB0001", "20261222100159") + "\r\n" +
                             "a line of its body that went on\r\n" +
                             ReceiptLine("ENT301", "HAWB0002", "20261222100201") + "\n" +
                             "00000008RCPTHEAD00000003abc\r\n" +  // cut short: what it holds

                             ReceiptLine("ENT301", "HAWB0003", "20261222100202");
    std::vector<trace::Receipt> got =
        rebuild::ReadReceipts(text, "ENT301", "PTAUD20261222100100.ENT", "download/PTAUD2026.ENT");
    ASSERT_EQ(got.size(), 4u);
    const struct {
        const char* voyage;
        const char* bill;
        int line;
        const char* time;
    } expected[] = {{"CA1057", "HAWB0001", 1, "20261222100159"},
                    {"CA1057", "HAWB0002", 3, "20261222100201"},
                    {"abc", "", 4, ""},
                    {"CA1057", "HAWB0003", 5, "20261222100202"}};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].keys, (trace::Keys{expected[i].voyage, expected[i].bill}));
        EXPECT_EQ(got[i].line, expected[i].line);
        EXPECT_EQ(got[i].time, expected[i].time);
        EXPECT_EQ(got[i].kind, "301");
        EXPECT_EQ(got[i].file, "PTAUD20261222100100.ENT");
        EXPECT_EQ(got[i].deliveredAs, "download/PTAUD2026.ENT");
    }
    EXPECT_TRUE(rebuild::ReadReceipts(text, "ENT999", "X", "").empty()) << "a code no receipt has";
}

}  // namespace
