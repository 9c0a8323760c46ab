#include "upload/FlatFileName.h"

#include <gtest/gtest.h>

namespace {

TEST(FlatFileName, TakesUtf8AndGbkNamesAsGbkAndRefusesWhatCouldForgeALineOrComeOutGarbled) {
    struct Case {
        std::string onDisk;
        upload::NameVerdict verdict;
        std::string gbk;  // the GBK form, or the shown form of a refused name
    } cases[] = {
        {"cust0001.mft", upload::NameVerdict::Taken, "cust0001.mft"},
        // UTF-8 on disk, as Linux names are: U+8231 U+5355 (舱单)
        {"\xE8\x88\xB1\xE5\x8D\x95.mft", upload::NameVerdict::Taken, "\xB2\xD5\xB5\xA5.mft"},
        // GBK already (a share that keeps Windows names as they are)
        {"\xB2\xD5\xB5\xA5.mft", upload::NameVerdict::Taken, "\xB2\xD5\xB5\xA5.mft"},
        {"a\nA.MFT\t\xC9\xCF\xD4\xD8.mft", upload::NameVerdict::ControlCharacter,
         "a\\x0AA.MFT\\x09\xC9\xCF\xD4\xD8.mft"},
        {"cr\r.mft", upload::NameVerdict::ControlCharacter, "cr\\x0D.mft"},
        // U+1F600 and U+00E9 U+0301 are not in GBK; the Chinese next to them is
        {"\xF0\x9F\x98\x80\xE8\x88\xB1.mft", upload::NameVerdict::NotGbk, "\\xF0\\x9F\\x98\\x80\xB2\xD5.mft"},
        // neither UTF-8 nor GBK
        {"\xFF\xFE.mft", upload::NameVerdict::NotGbk, "\\xFF\\xFE.mft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gbk);
        std::string gbk;
        EXPECT_EQ(upload::GbkNameOf(c.onDisk, gbk), c.verdict);
        EXPECT_EQ(gbk, c.gbk);
        EXPECT_EQ(upload::ShownName(c.onDisk), c.gbk);
        EXPECT_EQ(gbk.find_first_of("\r\n\t"), std::string::npos);
    }
    EXPECT_EQ(upload::ShownPath("/home/up/\xE8\x88\xB1\n.mft"), "/home/up/\xB2\xD5\\x0A.mft");
}

}  // namespace
