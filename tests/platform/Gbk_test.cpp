#include "platform/Gbk.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Gbk, RoundTripsChineseAndMarksBadBytes) {
    // "上载成功" compiled to GBK by the build; its UTF-8 form written out by bytes
    const std::string gbk = "上载成功";
    const std::string utf8 = "\xE4\xB8\x8A\xE8\xBD\xBD\xE6\x88\x90\xE5\x8A\x9F";
    EXPECT_EQ(gbk.size(), 8u);
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    EXPECT_EQ(Utf8ToGbk(utf8), gbk);
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(GbkToUtf8(std::string_view("\xC9", 1)), "\xEF\xBF\xBD");  // cut-off double byte
}
