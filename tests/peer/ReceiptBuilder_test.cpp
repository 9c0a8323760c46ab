#include "peer/ReceiptBuilder.h"

#include <gtest/gtest.h>

#include "download/ReceiptNames.h"
#include "download/ReceivedMessage.h"
#include "message/Header.h"
#include "message/MessageTypes.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"
#include "transport/CardSigner.h"
#include "transport/SoftwareCard.h"
#include "upload/MessageHead.h"
#include "upload/PassFakes.h"
#include "upload/SampleLines.h"

namespace {

// A station card, and messages framed and signed with it as the send pass does.
class ReceiptBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_EQ(transport::CreateSoftwareCard(transport::CardFiles::InDirectory(home.Path()), "2468",
                                                "station", clock, 30, error, 4096),  // quick to open
                  0)
            << error;
        ASSERT_EQ(platform::ReadWholeFile(home.File("card.cer"), certificate), 0);
    }
    std::string Signed(std::string fileName, const std::string& line) {
        std::string head;
        EXPECT_EQ(upload::BuildMessageHead(fileName, "000000000000DEMO01", clock, head), 0);
        std::string message = head + line;
        std::string text;
        std::size_t length = 200;
        EXPECT_EQ(signer.ChangeSign(std::string_view(message).substr(322), text, length, "2468"), 0);
        message.replace(122, length, text);
        return message;
    }

    // Order matters: card is initialised from home.Path() and signer from card, and members are
    // constructed in the order they are declared.
    testing_support::TempHome home;
    platform::FixedClock clock{1778000000};
    transport::SoftwareCard card{transport::CardFiles::InDirectory(home.Path())};
    transport::CardSigner signer{card};
    std::string certificate;
};

TEST_F(ReceiptBuilderTest, AcceptedMessagesGet201AndAllButManifests301RejectedOnes901) {
    // This voyage number fails the data check, so the message is rejected although its signature
    // is good.
    std::string badMft = sample::MftLine(1, {{"VOYAGE_NO", "CA-1057"}});
    struct Case {
        std::string file, line;
        bool accepted;
        std::vector<std::string> types;
        std::string reason;
    } cases[] = {
        {"a.mft", sample::MftLine(1), true, {"MFT201"}, ""},
        {"a.ent", sample::EntLine(false, 1), true, {"ENT201", "ENT301"}, ""},
        {"a.trn", sample::TrnLine(1), true, {"TRN201", "TRN301"}, ""},
        {"a.cop", sample::CopLine(2), true, {"COP201", "COP301"}, ""},
        {"b.mft", badMft, false, {"MFT901"}, "数据检查失败："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        peer::Judgement j = peer::JudgeMessage(Signed(c.file, c.line), certificate);
        EXPECT_EQ(j.accepted, c.accepted) << j.reason;
        EXPECT_EQ(peer::ReceiptTypes(j), c.types);
        // rfind at position 0 tests for a prefix. The empty reason of the accepted rows matches
        // any text, so for them this line checks nothing further.
        EXPECT_EQ(j.reason.rfind(c.reason, 0), 0u) << j.reason;
    }
}

TEST_F(ReceiptBuilderTest, ASignatureThatDoesNotVerifyIsRejectedAndAnUnknownTypeGetsNoReceipt) {
    std::string message = Signed("a.ent", sample::EntLine(false, 1));
    std::string altered = message;
    // Flipping the lowest bit changes one character but neither the length nor the layout. The
    // type can still be read, so the rejection gets its ENT901.
    altered[altered.size() - 1] ^= 1;  // the line changed after signing
    peer::Judgement j = peer::JudgeMessage(altered, certificate);
    EXPECT_FALSE(j.accepted);
    EXPECT_EQ(j.reason, "签名验证失败");
    EXPECT_EQ(peer::ReceiptTypes(j), std::vector<std::string>{"ENT901"});

    std::string unsignedOne = message;
    // Blanks the whole signature field; a missing signature gives the same reason as a wrong one.
    unsignedOne.replace(122, 200, std::string(200, ' '));
    EXPECT_EQ(peer::JudgeMessage(unsignedOne, certificate).reason, "签名验证失败");

    std::string unknown = message;
    // The type stands at 345, inside the signed part, so this breaks the signature too. Even so no
    // 901 is issued: without a known family there is no receipt type to name.
    unknown.replace(345, 6, "XYZ101");
    peer::Judgement none = peer::JudgeMessage(unknown, certificate);
    EXPECT_TRUE(none.family.empty());
    EXPECT_TRUE(peer::ReceiptTypes(none).empty());
}

TEST_F(ReceiptBuilderTest, TheStationReadsTheReceiptsTypeAndTheKeyNumbersWhereItLooksForThem) {
    // The summary shows voyage and bill numbers at their padded width of 32, while the
    // ten-character codes of the COP row appear without padding.
    struct Case {
        std::string file, line, type, summary;
    } cases[] = {
        {"a.ent", sample::EntLine(false, 1, {{"VOYAGE_NO", "CA1057"}, {"BILL_NO", "HAWB0001"}}), "ENT301",
         "文件名[F]\t总单号[" + sample::Pad("CA1057", 32) + "]\t分单号[" + sample::Pad("HAWB0001", 32) + "]"},
        {"a.mft", sample::MftLine(1, {{"VOYAGE_NO", "MU5021"}}), "MFT201",
         "文件名[F]\t总单号[" + sample::Pad("MU5021", 32) + "]"},
        {"a.trn", sample::TrnLine(1, {{"VOYAGE_NO", "CZ3101"}}), "TRN201",
         "文件名[F]\t总单号[" + sample::Pad("CZ3101", 32) + "]"},
        {"a.cop", sample::CopLine(1, {{"TRADE_CODE", "4403160001"}, {"DECL_CODE", "4403980001"}}), "COP201",
         "文件名[F]\t快件运营单位代码[4403160001]\t经营单位代码[4403980001]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::string message = Signed(c.file, c.line);
        peer::Judgement j = peer::JudgeMessage(message, certificate);
        ASSERT_TRUE(j.accepted) << j.reason;
        std::string body = peer::ReceiptBody(message, j, c.type, "20260506093000");
        std::string receipt = peer::ReceiptMessage(j, c.type, "000000000000DC0001", "20260506093000", body);
        message::PlaceSignature(receipt, "SIGNATURE");

        download::ReceivedMessage got;
        got.raw = receipt;
        // GetMessageHead is not called in this test, so the position from which ParseMessageBlocks
        // reads on must be set by hand.
        got.position = message::kSignedFrom;  // where the header check leaves it
        ASSERT_EQ(download::ParseMessageBlocks(got), 0);
        EXPECT_EQ(got.messageType, c.type);
        EXPECT_EQ(got.senderId, "000000000000DC0001");
        // The header time stops at the minute: of 20260506093000 the last two digits are dropped.
        EXPECT_EQ(got.dateTime, "202605060930");
        EXPECT_EQ(got.Body(), body);
        // j.fileName keeps the full 64 characters of the header field, so the comparison covers
        // its padding too.
        EXPECT_EQ(receipt.substr(7, 64), j.fileName) << "the receipt names the station's file";
        EXPECT_EQ(receipt.substr(122, 9), "SIGNATURE");
        EXPECT_EQ(download::ReceiptSummary(c.type, "F", body), c.summary);
    }
}

TEST_F(ReceiptBuilderTest, EachReceiptEndsWithItsTypeTimeResultCodeAndTheTextOfItsKind) {
    std::string message = Signed("a.ent", sample::EntLine(false, 1));
    peer::Judgement accepted = peer::JudgeMessage(message, certificate);
    ASSERT_TRUE(accepted.accepted) << accepted.reason;
    // Changing the outcome on a copy is enough, as the result and reason in the body come from the
    // Judgement; the message itself stays valid.
    peer::Judgement rejected = accepted;
    rejected.accepted = false;
    rejected.reason = "签名验证失败";
    struct {
        // Held by reference, so accepted and rejected must outlive the table.
        const peer::Judgement& j;
        std::string type, tail;
    } cases[] = {
        {accepted, "ENT201", "ENT201202605060930000接收成功"},
        {accepted, "ENT301", "ENT301202605060930000审核通过"},
        {rejected, "ENT901", "ENT901202605060930001退单：签名验证失败"},
    };
    for (const auto& c : cases) {
        std::string body = peer::ReceiptBody(message, c.j, c.type, "20260506093000");
        // The tail is the type, the 14-digit time, one result digit and the text: ENT201,
        // 20260506093000, 0 for accepted. A rejection has 1 there, and its reason follows the
        // fixed words.
        EXPECT_TRUE(body.ends_with(c.tail)) << body;
        // the data's length item counts the data behind the tag and the item
        EXPECT_EQ(std::stoul(body.substr(16, 8)), body.size() - message::kReceiptDataFrom) << c.type;
        EXPECT_EQ(body.substr(0, 16), "00000008RCPTHEAD");
    }
}

// The three sides share one layout: what the station builds the stand-in reads, and what the stand-in
// builds the station's receive side reads, field by field, for every type and every receipt of it.
TEST_F(ReceiptBuilderTest, TheStationTheStandInAndTheReceiveSideReadEveryHeaderAlike) {
    using message::FieldText;
    using message::HeadField;
    pass_test::PassHome station;  // the receive side's transport: the signature is not checked here
    for (const message::MessageType& t : message::MessageTypes()) {
        SCOPED_TRACE(std::string(t.key));
        std::string fileName = "cust0001." + std::string(t.key), head;
        ASSERT_EQ(upload::BuildMessageHead(fileName, "000000000000DEMO01", clock, head), 0);
        // The head is not signed and "LINE" is no real line, so only the family and file name are
        // compared. Both must be filled in whatever the verdict.
        peer::Judgement j = peer::JudgeMessage(head + "LINE", certificate);
        EXPECT_EQ(j.family, t.Family());
        EXPECT_EQ(j.fileName, FieldText(head, HeadField::FileName));

        // Set by hand because this message did not earn it; the loop below is about layout, not
        // judgement.
        j.accepted = true;
        for (std::string_view number : t.receipts) {
            const std::string code = std::string(t.Family()) + std::string(number);
            SCOPED_TRACE(code);
            std::string receipt =
                peer::ReceiptMessage(j, code, "000000000000DC0001", "20260506093000", "BODY");
            message::PlaceSignature(receipt, "SIGNATURE");

            download::ReceivedMessage got;
            got.raw = receipt;
            // Must come before ParseMessageBlocks, which continues from the position the header
            // check leaves.
            ASSERT_EQ(download::GetMessageHead(got, "0", station.Transport()), 0);
            ASSERT_EQ(download::ParseMessageBlocks(got), 0);
            const std::pair<std::string, HeadField> read[] = {
                {got.version, HeadField::Version},         {got.reserved, HeadField::Reserved},
                {got.fileName, HeadField::FileName},       {got.filler, HeadField::Filler},
                {got.messageType, HeadField::MessageType}, {got.senderId, HeadField::SenderId},
                {got.secondId, HeadField::Spare},          {got.dateTime, HeadField::Time},
                {got.trailer, HeadField::Trailer},
            };
            // Compares what the receive side parsed with the same field cut straight from the
            // receipt, so a shifted offset on either side shows up.
            for (const auto& [value, field] : read) EXPECT_EQ(value, FieldText(receipt, field));
            EXPECT_EQ(got.fileName, j.fileName);
            EXPECT_EQ(got.messageType, code);
            EXPECT_EQ(got.signature, "SIGNATURE");
            EXPECT_EQ(got.Body(), "BODY");
            EXPECT_TRUE(download::ReceiptFileName(code, "202605060930")) << "the station has a file for it";
        }
    }
}

}  // namespace
