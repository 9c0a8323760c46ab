// The forms the evidence index keeps times and MsgIds in: exact both ways, and a text that would not
// come back the same is refused (the index then keeps the text itself).
#include "trace/StoredForms.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredForms, ATimeBecomesSecondsSince2000AndComesBackTheSame) {
    struct Case {
        const char* put;
        const char* receipt;
        long long seconds;
    };
    const Case cases[] = {
        {"2000/01/01-00:00:00", "20000101000000", 0},
        {"2026/12/22-10:00:00", "20261222100000", 851248800},
        {"2028/02/29-23:59:59", "20280229235959", 888796799},   // a leap day
        {"1999/12/31-23:59:59", "19991231235959", -1},          // before 2000: below zero
        {"2100/03/01-00:00:00", "21000301000000", 3160857600},  // 2100 is no leap year
        {"2000/02/29-12:00:00", "20000229120000", 5140800},     // but 2000 is
        {"0000/01/01-00:00:00", "00000101000000", -63113904000},
        {"9999/12/31-23:59:59", "99991231235959", 252455615999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trace::PutSeconds(c.put), c.seconds) << c.put;
        EXPECT_EQ(trace::PutText(c.seconds), c.put);
        EXPECT_EQ(trace::ReceiptSeconds(c.receipt), c.seconds) << c.receipt;
        EXPECT_EQ(trace::ReceiptText(c.seconds), c.receipt);
    }
    // the order of the seconds is the order of the texts
    EXPECT_LT(*trace::PutSeconds("2026/12/22-09:59:59"), *trace::PutSeconds("2026/12/22-10:00:00"));
}

TEST(StoredForms, ATextThatWouldNotComeBackTheSameIsNoTime) {
    for (const char* put :
         {"2026/02/30-10:00:00", "2026/12/22-24:00:00", "2026/12/22-10:60:00", "2026/12/22-10:00:60",
          "2026/02/29-10:00:00", "2100/02/29-10:00:00", "2026/04/31-10:00:00", "2026/12/00-10:00:00",
          "2026/12/32-10:00:00", "2026/13/01-10:00:00", "2026/00/10-10:00:00", "2026-12-22 10:00:00",
          "2026/12/22-10:00", "2026/12/22-10:00:0x", "", "2026/12/22-10:00:00 "})
        EXPECT_FALSE(trace::PutSeconds(put)) << put;
    for (const char* receipt : {"20260230100000", "21000229100000", "20261231235960", "2026122210000",
                                "202612221000000", "2026122210000x", "20261222 10000", "2026/12/22-10:00:00"})
        EXPECT_FALSE(trace::ReceiptSeconds(receipt)) << receipt;
}

TEST(StoredForms, AMessageIdAsTheIndexWritesItBecomesItsBytes) {
    EXPECT_EQ(trace::MessageIdBytes("414D5120FF00"), std::string("AMQ \xFF\0", 6));
    for (const char* other : {"", "414d5120", "414D512", "414D51G0", "414D 120"})
        EXPECT_FALSE(trace::MessageIdBytes(other)) << other;
}

TEST(StoredForms, AKeyNumberSplitsIntoHeadAndDigitsThatWriteItAgain) {
    struct Case {
        const char* key;
        const char* head;
        long long tail;
    };
    const Case cases[] = {
        {"HAWB10000042", "HAWB", 10000042},
        {"HAWB007", "HAWB00", 7},  // leading zeros stay in the head
        {"HAWB0", "HAWB0", 0},
        {"T26A", "T26A", 0},  // no digits at the end
        {"12345", "", 12345},
        {"", "", 0},
        {"A1234567890123456789", "A1", 234567890123456789},  // at most 18 digits
        {"A0000000000000000001", "A000000000000000000", 1},
        {"MU5021 ", "MU5021 ", 0},
    };
    for (const Case& c : cases) {
        trace::KeyParts parts = trace::SplitKey(c.key);
        EXPECT_EQ(parts.head, c.head) << c.key;
        EXPECT_EQ(parts.tail, c.tail) << c.key;
        EXPECT_EQ(std::string(parts.head) + (parts.tail ? std::to_string(parts.tail) : ""), c.key);
    }
}

}  // namespace
