/*
 * Checks that Format returns the whole text whatever its length.
 */
#include "platform/StringFormat.h"

#include <gtest/gtest.h>

TEST(StringFormat, FormatsLongTextsWithoutCutting) {
    std::string longText(5000, 'x');
    EXPECT_EQ(Format("%s|%d", longText.c_str(), 7), longText + "|7");
}

TEST(StringFormat, TextsAroundTheFirstRoomComeOutWhole) {
    // The sizes lie on both sides of 256, and the added character moves each one up by one.
    for (std::size_t size : {0u, 1u, 254u, 255u, 256u, 257u}) {
        std::string text(size, 'y');
        EXPECT_EQ(Format("%s", text.c_str()), text) << size;
        EXPECT_EQ(Format("%s%c", text.c_str(), 'z'), text + "z") << size;
    }
}
