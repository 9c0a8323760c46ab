/*
 * Checks the way from values to header text and back: LayOutHead builds the text, and FieldText,
 * BlockFieldText and SignedPart read parts of it. The first test derives the expected content of
 * each field from kHeadLayout, while the later ones state literal widths and positions. Overlong
 * values, messages cut short and signatures of several sizes cover the edges.
 */
#include "message/Header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/MessageTypes.h"

namespace {

using message::HeadField;

// Every code a header carries: the station's four and every receipt answering them.
std::vector<std::string> AllCodes() {
    std::vector<std::string> codes;
    for (const message::MessageType& t : message::MessageTypes()) {
        codes.emplace_back(t.code);
        // A type lists its receipts by number alone, so the family goes in front: "ENT" and "201"
        // give "ENT201".
        for (std::string_view n : t.receipts) codes.push_back(std::string(t.Family()) + std::string(n));
    }
    return codes;
}

// What each field of a header laid out from `v` holds, by the layout's own rules.
std::string Expected(const message::HeadFieldDef& d, const message::HeadValues& v) {
    // A field that is not filled from the values takes its fixed text; where that is empty, the
    // fill character makes up the whole field.
    std::string_view value = d.field == HeadField::FileName      ? v.fileName
                             : d.field == HeadField::MessageType ? v.messageType
                             : d.field == HeadField::SenderId    ? v.senderId
                             : d.field == HeadField::Time        ? v.time
                                                                 : d.fixed;
    std::string out(value.substr(0, d.length));
    // The value was cut to the field's length before, so this can only lengthen it: "ID" in an 18
    // byte field gains 16 fill characters.
    out.resize(d.length, d.fill);
    return out;
}

TEST(Header, EveryMessageTypeIsLaidOutAndReadBackFieldByField) {
    std::vector<std::string> codes = AllCodes();
    // Four types and eleven receipts; adding either to the table means raising the number here.
    ASSERT_EQ(codes.size(), 4u + 11u);
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        const std::string name = "CUST0001." + code.substr(0, 3);
        const message::HeadValues values{name, code, "000000000000DEMO01", "202605060930"};
        std::string head = message::LayOutHead(values);
        ASSERT_EQ(head.size(), message::kHeadLength);
        for (const message::HeadFieldDef& d : message::kHeadLayout) {
            SCOPED_TRACE(std::string(d.name));
            EXPECT_EQ(head.substr(d.offset, d.length), Expected(d, values));
            EXPECT_EQ(message::FieldText(head, d.field), head.substr(d.offset, d.length));
            // Fields from here on can be read by their place in the message or relative to the
            // start of the block, and both ways must agree.
            if (d.offset >= message::kBlockDataFrom) {
                EXPECT_EQ(message::BlockFieldText(head, message::kBlockDataFrom, d.field),
                          message::FieldText(head, d.field));
            }
        }
        EXPECT_EQ(message::FieldText(head, HeadField::MessageType), code);
        EXPECT_EQ(message::FieldText(head, HeadField::Filler), std::string(51, 'A'));
        EXPECT_EQ(message::FieldText(head, HeadField::Signature), std::string(200, ' '));
        bool known = message::FindMessageTypeByCode(code) || message::FindReceipt(code).type;
        EXPECT_TRUE(known) << "the code read back names its type";
    }
}

TEST(Header, ValuesArePaddedWithSpacesAndCutAtTheirFieldsLength) {
    std::string longName(70, 'N');
    // Each value but the sender is too long: 70 characters are cut to 64, 7 to 6 and 14 to 12, so
    // the time loses its last two digits.
    std::string head = message::LayOutHead({longName, "ENT2019", "ID", "20260506093000"});
    ASSERT_EQ(head.size(), message::kHeadLength);
    EXPECT_EQ(message::FieldText(head, HeadField::FileName), std::string(64, 'N'));
    EXPECT_EQ(message::FieldText(head, HeadField::MessageType), "ENT201");
    EXPECT_EQ(message::FieldText(head, HeadField::SenderId), "ID" + std::string(16, ' '));
    EXPECT_EQ(message::FieldText(head, HeadField::Time), "202605060930");
    EXPECT_EQ(message::FieldText(head, HeadField::Trailer), "111");
}

TEST(Header, AShortMessageGivesShortOrEmptyFieldsAndNoSignedPart) {
    std::string head = message::LayOutHead({"A.MFT", "MFT101", "ID", "202605060930"});
    // The 29 filler bytes expected below put the start of the filler at 100 - 29 = 71. The
    // signature lies wholly behind the cut.
    std::string cut = head.substr(0, 100);
    EXPECT_EQ(message::FieldText(cut, HeadField::Filler), std::string(29, 'A'));
    EXPECT_EQ(message::FieldText(cut, HeadField::Signature), "");
    EXPECT_EQ(message::SignedPart(cut), "");
    // 322 bytes end exactly where the signed part would begin. With text appended, the signed part
    // runs to the end of the message, not just of the header.
    EXPECT_EQ(message::SignedPart(head.substr(0, 322)), "");
    EXPECT_EQ(message::SignedPart(head + "LINE"), head.substr(322) + "LINE");
    // The sender sits 6 bytes into a block, so a block at 400 would need bytes from 406 on; the
    // answer is empty text, not an exception.
    EXPECT_EQ(message::BlockFieldText(head, 400, HeadField::SenderId), "");
}

TEST(Header, TheSignatureGoesOverTheStartOfItsFieldAndNeverPastIt) {
    const std::string head = message::LayOutHead({"A.MFT", "MFT101", "ID", "202605060930"}) + "LINE";
    struct {
        std::string signature, field;
    } cases[] = {
        {"SIG", "SIG" + std::string(197, ' ')},
        {std::string(200, 'S'), std::string(200, 'S')},
        {std::string(230, 'S'), std::string(200, 'S')},
    };
    for (const auto& c : cases) {
        std::string m = head;
        message::PlaceSignature(m, c.signature);
        // Written in full, 230 bytes would either lengthen the message or run 30 bytes into the
        // signed part, so both the size and the signed part are compared with the original.
        ASSERT_EQ(m.size(), head.size()) << c.signature.size();
        EXPECT_EQ(message::FieldText(m, HeadField::Signature), c.field);
        EXPECT_EQ(message::SignedPart(m), message::SignedPart(head)) << "the signed part stays as signed";
    }
}

}  // namespace
