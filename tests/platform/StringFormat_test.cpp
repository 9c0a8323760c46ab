#include "platform/StringFormat.h"

#include <gtest/gtest.h>

TEST(StringFormat, FormatsLongTextsWithoutCutting) {
    std::string longText(5000, 'x');
    EXPECT_EQ(Format("%s|%d", longText.c_str(), 7), longText + "|7");
}
