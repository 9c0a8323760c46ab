#include "platform/OutsideText.h"

#include <gtest/gtest.h>

namespace {

TEST(OutsideText, ControlBytesAreEscapedAndCharactersKept) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain 上载成功", "plain 上载成功"},
        {"a\r\nb", "a\\x0D\\x0Ab"},
        {"\x1b[2J\x1b]0;t\x07", "\\x1B[2J\\x1B]0;t\\x07"},
        {std::string("nul\0tab\tdel\x7f", 12), "nul\\x00tab\\x09del\\x7F"},
        {"back\\slash", "back\\slash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::EscapeControls(c.in), c.out);
        EXPECT_EQ(platform::HoldsControl(c.in), c.in != c.out);
    }
}

TEST(OutsideText, ALogTextIsCutAtItsCapWithoutSplittingACharacter) {
    EXPECT_EQ(platform::OutsideTextForLog("abc", 3), "abc");
    EXPECT_EQ(platform::OutsideTextForLog("abcdef", 3), "abc...(共6字节)");
    // "上载" is two GBK characters of two bytes: a cap of 3 keeps the first whole and no half
    EXPECT_EQ(platform::OutsideTextForLog("上载", 3), "上...(共4字节)");
    EXPECT_EQ(platform::OutsideTextForLog("a\nbcd", 2), "a\\x0A...(共5字节)");
}

}  // namespace
