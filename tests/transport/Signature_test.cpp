/*
 * Checks the base64 functions both ways: known pairs must convert in each direction, and text that
 * is not exact base64 must be refused, not repaired.
 */
#include "transport/Signature.h"

#include <gtest/gtest.h>

namespace {

// The last pair carries a zero byte, hence its explicit length, and yields both special
// characters, + and /.
TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\x00\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transport::Base64Encode(c.bytes), c.text);
        EXPECT_EQ(transport::Base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, RefusesAnythingButExactBase64) {
    for (const char* text : {"Zm9", "Zm 9v", "Zm9v\r\n", "Z=9v", "Zg==Zm9v", "Zm9v=", "Zm-v",
                             "====", "    Zm9v", "Zm9v    ", "Zg=A"})
        EXPECT_FALSE(transport::Base64Decode(text)) << text;
}

}  // namespace
