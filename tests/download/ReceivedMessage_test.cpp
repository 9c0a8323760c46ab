/*
 * Tests how a received message is taken apart in two steps that share one ReceivedMessage.
 * GetMessageHead goes first: it fills the head fields from the raw bytes, leaves position at
 * kSignedFrom and, for sign type "1", has the signature checked. ParseMessageBlocks goes on from
 * there, cuts the block fields and leaves position at the body. The fake library keeps the data it
 * was asked to verify, which shows whether a check was made.
 */
#include "download/ReceivedMessage.h"

#include <gtest/gtest.h>

#include "ReceiptMessages.h"
#include "message/HeadLayout.h"
#include "upload/PassFakes.h"

namespace {

using receipt_test::Message;

class ReceivedMessageTest : public ::testing::Test {
  protected:
    std::string ExpLog() const { return h.home.Read("log/exp/exp" + h.Today() + ".log"); }
    pass_test::PassHome h;
};

TEST_F(ReceivedMessageTest, TheSignatureIsVerifiedOnlyWhenAskedForAndWithoutTrailingSpaces) {
    const std::string body = "BODY";
    struct Case {
        const char* name;
        std::string raw;
        std::string signType;
        int result;
        std::string verifiedSignatureOf;  // what the check was given; empty: no check made
        std::string expLine;
    } cases[] = {
        {"verified", Message("ENT201", body), "1", 0, "GOOD:", ""},
        {"a blank field", Message("ENT201", body, ""), "1", download::kHeadNoSignature, "",
         "ERR: 签名长度为0"},
        {"a blank field, not checked", Message("ENT201", body, ""), "0", 0, "", ""},
        {"a wrong one, not checked", Message("ENT201", body, "BAD"), "0", 0, "", ""},
        {"a wrong one", Message("ENT201", body, "BAD SIG"), "1", transport::kVerifyFailed, "BAD SIG",
         "ERR: 验签失败,ret=[-21]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so the verified data and the exp log hold nothing from the
        // cases before.
        pass_test::PassHome fresh;
        download::ReceivedMessage m;
        m.raw = c.raw;
        EXPECT_EQ(download::GetMessageHead(m, c.signType, fresh.Transport()), c.result);
        // Expected in the failing cases too: a blank or wrong signature does not keep the head
        // fields from being filled.
        EXPECT_EQ(m.position, message::kSignedFrom);
        EXPECT_EQ(m.version, "1.1");
        EXPECT_EQ(m.fileName, receipt_test::Padded("RECEIPT", 64));
        EXPECT_EQ(fresh.library.verified.empty(), c.verifiedSignatureOf.empty());
        if (!fresh.library.verified.empty()) {
            EXPECT_EQ(fresh.library.verified.front(), c.raw.substr(message::kSignedFrom));
        }
        std::string exp = fresh.home.Read("log/exp/exp" + fresh.Today() + ".log");
        if (!c.expLine.empty()) {
            EXPECT_NE(exp.find(c.expLine), std::string::npos) << exp;
        }
        // For an empty signature find_last_not_of gives npos, and npos + 1 wraps to 0, which
        // equals its size.
        EXPECT_EQ(m.signature.find_last_not_of(' ') + 1, m.signature.size()) << "no trailing space kept";
    }
}

TEST_F(ReceivedMessageTest, SpacesInsideTheSignatureStayAndTheDataEndsAtTheFirstNul) {
    download::ReceivedMessage m;
    // The explicit length 6 keeps the leading NUL; built from the literal alone, the string would
    // be empty.
    m.raw = Message("ENT201", "BODY", "A B") + std::string("\0after", 6);
    EXPECT_EQ(download::GetMessageHead(m, "1", h.Transport()), transport::kVerifyFailed);
    EXPECT_EQ(m.signature, "A B");
    ASSERT_EQ(h.library.verified.size(), 1u);
    EXPECT_EQ(h.library.verified[0].find("after"), std::string::npos);
}

TEST_F(ReceivedMessageTest, TheBlocksAreCutBehindTheHeaderAndAShortMessageGivesEmptyFields) {
    download::ReceivedMessage m;
    m.raw = Message("COP301", "the body");
    ASSERT_EQ(download::GetMessageHead(m, "0", h.Transport()), 0);
    ASSERT_EQ(download::ParseMessageBlocks(m), 0);
    EXPECT_EQ(m.messageType, "COP301");
    EXPECT_EQ(m.senderId, "000000000000DC0001");
    EXPECT_EQ(m.secondId, std::string(18, ' '));
    EXPECT_EQ(m.dateTime, "202605060930");
    EXPECT_EQ(m.trailer, "111");
    // The type starts at 345, and the fields take 6 + 18 + 18 + 12 + 3 = 57 bytes, so the body
    // starts at 402.
    EXPECT_EQ(m.position, 402u);
    EXPECT_EQ(m.Body(), "the body");

    download::ReceivedMessage shortOne;
    shortOne.raw = Message("ENT201", "").substr(0, 345 + 3);  // the type cut after three characters
    download::GetMessageHead(shortOne, "0", h.Transport());
    ASSERT_EQ(download::ParseMessageBlocks(shortOne), 0);
    EXPECT_EQ(shortOne.messageType, "ENT");
    EXPECT_EQ(shortOne.senderId, "");
    EXPECT_EQ(shortOne.Body(), "");
}

TEST_F(ReceivedMessageTest, ABlockNameLengthLeadingOutsideTheMessageIsNotFollowed) {
    // Too large, negative, and one that looks possible: 400 is below the message's 406 bytes (402
    // and a body of four), but is not counted from its start. Each is eight characters, so the
    // bytes behind the field stay in place.
    for (std::string length : {"99999999", "-0000001", "00000400"}) {
        SCOPED_TRACE(length);
        download::ReceivedMessage m;
        m.raw = Message("ENT201", "body");
        m.raw.replace(322, 8, length);
        download::GetMessageHead(m, "0", h.Transport());
        EXPECT_EQ(download::ParseMessageBlocks(m), download::kBlocksOutsideMessage);
    }
}

}  // namespace
