/*
 * Checks the table of message types and the lookups over it: by key, code and file name marker,
 * and from a receipt code back to its type and kind. The type lookups return pointers into the
 * table, so the tests compare addresses, and null means no match.
 */
#include "message/MessageTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageTypes, EachTypeIsFoundByItsKeyCodeAndMarker) {
    for (const message::MessageType& t : message::MessageTypes()) {
        SCOPED_TRACE(std::string(t.key));
        std::string upper(t.key.size(), ' ');
        // This arithmetic holds only for keys made of the letters a to z; "ent" becomes "ENT".
        for (std::size_t i = 0; i < upper.size(); ++i) upper[i] = static_cast<char>(t.key[i] - 'a' + 'A');
        EXPECT_EQ(message::FindMessageType(t.key), &t);
        EXPECT_EQ(message::FindMessageType(upper), &t);
        EXPECT_EQ(message::FindMessageTypeByCode(t.code), &t);
        EXPECT_EQ(message::MessageTypeOfMarkedName("CUST0001" + std::string(t.marker)), &t);
        EXPECT_EQ(t.mask, "*." + std::string(t.key));
        EXPECT_EQ(t.marker, "." + upper);
        EXPECT_EQ(t.Family(), upper);
        EXPECT_EQ(t.code.substr(3), "101");
    }
    // ".ENT" is found inside ".ENTRY" although the name ends in ".MFT", so a marker need not stand
    // at the end.
    EXPECT_EQ(message::MessageTypeOfMarkedName("X.ENTRY.MFT")->key, "ent");
    EXPECT_EQ(message::MessageTypeOfMarkedName("X.TXT"), nullptr);
    EXPECT_EQ(message::FindMessageTypeByCode("mft101"), nullptr);
}

TEST(MessageTypes, AReceiptCodeNamesTheTypeItAnswersAndItsKind) {
    // An empty key and prefix stand for null pointers. A number must be listed by its own family:
    // 301 answers ENT but not MFT. A type's own code, ENT101, is no receipt.
    struct {
        std::string code, key, prefix;
    } cases[] = {
        {"ENT201", "ent", "PTRCV"}, {"ENT301", "ent", "PTAUD"}, {"ENT901", "ent", "CTRCV"},
        {"MFT201", "mft", "PTRCV"}, {"MFT301", "", ""},         {"MFT901", "mft", "CTRCV"},
        {"TRN301", "trn", "PTAUD"}, {"COP901", "cop", "CTRCV"}, {"ENT101", "", ""},
        {"ENT2010", "", ""},        {"ent201", "", ""},         {"XYZ201", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        message::ReceiptOf r = message::FindReceipt(c.code);
        EXPECT_EQ(r.type ? std::string(r.type->key) : "", c.key);
        EXPECT_EQ(r.kind ? std::string(r.kind->filePrefix) : "", c.prefix);
    }
}

TEST(MessageTypes, EveryTypeIsAnsweredOnAcceptanceAndOnRefusal) {
    for (const message::MessageType& t : message::MessageTypes()) {
        SCOPED_TRACE(std::string(t.key));
        bool onAccepted = false, onRejected = false;
        for (std::string_view n : t.receipts) {
            const message::ReceiptKind* k = message::FindReceiptKind(n);
            // The assertion has to stop the test on null, because the next statement reads through
            // the pointer.
            ASSERT_NE(k, nullptr) << n;
            (k->answersAccepted ? onAccepted : onRejected) = true;
        }
        EXPECT_TRUE(onAccepted && onRejected);
    }
}

}  // namespace
