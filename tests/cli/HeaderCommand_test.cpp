// stationctl header, run as a user would.
#include <gtest/gtest.h>

#include "platform/Gbk.h"
#include "support/RunStationctl.h"

using testing_support::RunStationctl;
using testing_support::U8;

// The lengths add up as 402 header characters plus the line end, so 403. The name given in lower
// case comes back in upper case at offset 7, and offset 345 holds the six-character message type
// followed by the 18-digit sender id.
TEST(HeaderCommand, PrintsTheHeaderWithTheSenderIdOfPortIni) {
    testing_support::TempHome home;
    home.Write("config/port.ini", "000000000000012345");
    auto run = RunStationctl(home, {"header", "demo0001.mft"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.output.size(), 403u);  // the header and a line end
    EXPECT_EQ(run.output.substr(0, 3), "1.1");
    EXPECT_EQ(run.output.substr(7, 12), "DEMO0001.MFT");
    EXPECT_EQ(run.output.substr(345, 6 + 18), "MFT101000000000000012345");

    // The same home still has port.ini with 12345, so this shows that --sendid wins over the file
    // and that 77 is padded with zeros to 18 digits.
    auto given = RunStationctl(home, {"header", "--sendid", "77", "x.cop"});
    ASSERT_EQ(given.exitCode, 0) << given.output;
    EXPECT_EQ(given.output.substr(345, 6 + 18), "COP101000000000000000077");
}

// Exit status 1 means the name gave no message type, while 2 is kept for a command line that is
// itself wrong.
TEST(HeaderCommand, RefusesANameWithoutMessageTypeAndBadUsage) {
    testing_support::TempHome home;
    auto run = RunStationctl(home, {"header", "notes.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(U8(u8"消息头不正确")), std::string::npos) << run.output;
    EXPECT_EQ(RunStationctl(home, {"header"}).exitCode, 2);
    EXPECT_EQ(RunStationctl(home, {"header", "--sendid"}).exitCode, 2);
    EXPECT_EQ(RunStationctl(home, {"header", "--help"}).exitCode, 0);
}

// The name as the send pass takes it: GBK in the header, refused as the pass refuses it.
TEST(HeaderCommand, TakesTheNameInGbkAndRefusesOneTheSendPassRefuses) {
    testing_support::TempHome home;
    auto chinese = RunStationctl(home, {"header", U8(u8"舱单0001.mft")});
    ASSERT_EQ(chinese.exitCode, 0) << chinese.output;
    std::string head = chinese.output;
#ifdef _WIN32
    head = platform::Utf8ToGbk(head);  // the helper shows a Windows program's GBK output as UTF-8
#endif
    EXPECT_EQ(head.substr(7, 12), platform::Utf8ToGbk(U8(u8"舱单0001.MFT")));

#ifndef _WIN32  // Windows hands a program its arguments converted from UTF-16: no stray bytes
    struct {
        std::string name;
        std::string says;
    } cases[] = {
        {"\xff\xfe\x80"
         "ABC.MFT",
         U8(u8"文件名含GBK不能表示的字符")},
        {U8(u8"\U0001F600.mft"), U8(u8"文件名含GBK不能表示的字符")},  // UTF-8 that GBK has no character for
        {"A\x01.MFT", U8(u8"文件名含控制字符")},
    };
    for (const auto& c : cases) {
        auto run = RunStationctl(home, {"header", c.name});
        EXPECT_EQ(run.exitCode, 1) << c.says;
        EXPECT_NE(run.output.find("stationctl header: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("1.1"), std::string::npos) << "no header: " << run.output;
    }
#endif
}
