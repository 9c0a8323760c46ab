// The smallest items of a message's text: length items read as atoi reads them, padding cut.
#include "message/TextItems.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadLengthItem, ReadsEightCharactersAsAtoiWould) {
    struct {
        std::string item;
        int expected;
    } cases[] = {
        {"00000177", 177},
        {" 0000177", 177},
        {"177     ", 177},
        {"0000017A", 17},
        {"+0000177", 177},
        {"-0000177", -177},
        {"\t000 177", 0},
        {"        ", 0},
        {"00000008DATALIST", 8},
        {"000001771", 177},  // the ninth character belongs to the record
        {"0017", 17},        // a short text is read as far as it goes
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message::ReadLengthItem(c.item), c.expected) << "[" << c.item << "]";
}

TEST(TrimRight, RemovesTrailingSpacesOnly) {
    struct {
        std::string in, out;
    } cases[] = {{"AB12   ", "AB12"}, {"  AB", "  AB"}, {"A B ", "A B"},
                 {"AB\t", "AB\t"},    {"   ", ""},      {"", ""}};
    for (auto c : cases) {
        message::TrimRight(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

}  // namespace
