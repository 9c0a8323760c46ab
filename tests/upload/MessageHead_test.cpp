/*
 * Checks the fixed-width header that BuildMessageHead puts before a message, built from a file
 * name, a sender id and the clock. The name is also an output: it comes back in upper case, and
 * its extension picks the message type. The fixture holds the clock still, so the header can be
 * compared byte for byte. Failures have their own codes: -1 for no known type, -2 for a name too
 * long, -3 for a sender id too long.
 */
#include "upload/MessageHead.h"

#include <gtest/gtest.h>

#include "message/Header.h"
#include "platform/FixedClock.h"

namespace {

using message::FieldText;
using message::HeadField;

class BuildMessageHead : public ::testing::Test {
  protected:
    // The 59 seconds must be cut off, not rounded: the header's time reads 201106240905.
    BuildMessageHead() { clock.SetLocal(2011, 6, 24, 9, 5, 59); }
    platform::FixedClock clock;
    std::string head;
};

TEST_F(BuildMessageHead, GivesTheHeaderByteForByte) {
    std::string name = "cust0001.mft";
    ASSERT_EQ(upload::BuildMessageHead(name, "123456789012345678", clock, head), 0);
    EXPECT_EQ(name, "CUST0001.MFT");
    // The name is padded to 64 bytes. The final item length, 57, covers what follows it: 6 for the
    // type, 18 + 18 for the ids, 12 for the time and 3 for "111".
    std::string expected =
        "1.1"
        "0000" +
        ("CUST0001.MFT" + std::string(52, ' ')) + std::string(51, 'A') + std::string(200, ' ') +
        "00000007MSGHEAD00000057"
        "MFT101"
        "123456789012345678" +
        std::string(18, ' ') +
        "201106240905"
        "111";
    EXPECT_EQ(head, expected);
}

TEST_F(BuildMessageHead, TakesTheTypeFromTheFirstMarkerFound) {
    struct {
        std::string name;
        int result;
        std::string code;
    } cases[] = {
        {"a.ent", 0, "ENT101"},
        {"a.trn", 0, "TRN101"},
        {"a.Cop", 0, "COP101"},
        {"x.entry.mft", 0, "ENT101"},  // ".ENT" is searched first, anywhere in the name
        {"a.mft.trn", 0, "MFT101"},
        {"a.mftx", 0, "MFT101"},
        {"data.txt", -1, ""},
        {"mft", -1, ""},
        {std::string(60, 'n') + ".mft", 0, "MFT101"},
        {std::string(61, 'n') + ".mft", -2, ""},  // would not fit the 64 characters of the name field
    };
    // By non-const reference, because the call rewrites the name.
    for (auto& c : cases) {
        head = "untouched";
        EXPECT_EQ(upload::BuildMessageHead(c.name, "123456789012345678", clock, head), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(head.size(), message::kHeadLength) << c.name;
            EXPECT_EQ(FieldText(head, HeadField::MessageType), c.code) << c.name;
        } else {
            // On failure head keeps its old content, so the result code must be looked at before
            // head is used.
            EXPECT_EQ(head, "untouched") << c.name;
        }
    }
}

// Zeros go on the left: "12345" gets 13 of them, and an empty id is accepted as 18 zeros. Nineteen
// characters are refused, not cut.
TEST_F(BuildMessageHead, PadsAShortSenderIdWithZerosAndRefusesALongOne) {
    std::string name = "a.mft";
    ASSERT_EQ(upload::BuildMessageHead(name, "12345", clock, head), 0);
    EXPECT_EQ(FieldText(head, HeadField::SenderId), "000000000000012345");
    EXPECT_EQ(head.size(), message::kHeadLength);
    ASSERT_EQ(upload::BuildMessageHead(name, "", clock, head), 0);
    EXPECT_EQ(FieldText(head, HeadField::SenderId), std::string(18, '0'));
    EXPECT_EQ(upload::BuildMessageHead(name, "1234567890123456789", clock, head), -3);
}

TEST_F(BuildMessageHead, UpperCasesOnlyAsciiLettersOfAGbkName) {
    // 乤 is 81 61 in GBK: its trail byte is the code of 'a' and must not become 'A'
    std::string name = "\x81\x61x.mft";
    ASSERT_EQ(upload::BuildMessageHead(name, "123456789012345678", clock, head), 0);
    EXPECT_EQ(name, "\x81\x61X.MFT");
    EXPECT_EQ(FieldText(head, HeadField::FileName).substr(0, 7), "\x81\x61X.MFT");
}

TEST_F(BuildMessageHead, ReadsTheClockOnceSoLinesOfAFileShareTheirHeader) {
    std::string name = "a.mft", first, second;
    clock.SetLocal(2011, 6, 24, 23, 59, 59);
    ASSERT_EQ(upload::BuildMessageHead(name, "123456789012345678", clock, first), 0);
    EXPECT_EQ(FieldText(first, HeadField::Time), "201106242359");
    // One second later is the next day, so date and minute both have to move.
    clock.Advance(1);
    ASSERT_EQ(upload::BuildMessageHead(name, "123456789012345678", clock, second), 0);
    EXPECT_EQ(FieldText(second, HeadField::Time), "201106250000");
    // The time field starts at byte 387 (345 up to the item length, then 6 + 18 + 18); everything
    // before it must be equal.
    EXPECT_EQ(first.substr(0, 387), second.substr(0, 387));
}

}  // namespace
