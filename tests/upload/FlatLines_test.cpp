#include "upload/FlatLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(std::string_view content) {
    upload::FlatLines lines(content);
    std::vector<std::string> out;
    std::string_view text;
    while (lines.Next(text)) {
        out.emplace_back(text);
        EXPECT_EQ(lines.LineNumber(), static_cast<int>(out.size()));
    }
    return out;
}

using V = std::vector<std::string>;

TEST(FlatLines, SplitsAsTheSendPassReadsAFile) {
    EXPECT_EQ(Lines(""), V{});
    EXPECT_EQ(Lines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(Lines("a\nb\n"), (V{"a", "b"}));
    EXPECT_EQ(Lines("a\r\nb"), (V{"a", "b"}));        // a last line without a line feed is a line
    EXPECT_EQ(Lines("a\n\nb\n"), (V{"a", "", "b"}));  // a blank line inside the file is a line
    EXPECT_EQ(Lines("\r\n"), V{""});
    EXPECT_EQ(Lines("ab\rcd\r\n"), V{"ab"});  // the text ends at the first carriage return
    EXPECT_EQ(Lines(std::string("a\0b\n", 4)), V{std::string("a\0b", 3)});
}

}  // namespace
