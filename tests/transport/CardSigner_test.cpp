/*
 * Checks how the signer drives a card through a signature: initialise, present the PIN, sign,
 * encode. A wrapper around a real software card counts these calls and can make one signing fail,
 * so the tests see which steps were repeated or left out as well as the result. The environment
 * stays open between signatures, and failures are also checked by the lines they leave in the log.
 * The last test hands a signature to the transport's own verification.
 */
#include "transport/CardSigner.h"

#include <gtest/gtest.h>

#include "CardHome.h"
#include "ExpLogHome.h"
#include "platform/FileSystem.h"
#include "support/FakeMq.h"
#include "transport/Transport.h"

namespace {

using testing_support::ExpLogHome;
using testing_support::kTestPin;

// The software card, with a count of what the signer asked of it and a signing failure on demand.
class WatchedCard : public transport::CardInterface {
  public:
    explicit WatchedCard(transport::CardFiles files) : card_(std::move(files)) {}
    // Counted before the call is passed on, so failed attempts count too.
    int SpcInitEnvEx() override { return ++inits, card_.SpcInitEnvEx(); }
    int SpcVerifyPIN(std::string_view pin) override { return ++pins, card_.SpcVerifyPIN(pin); }
    int SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) override {
        ++signs;
        signedData = std::string(data);
        // Hands back the chosen code and resets it to 0 in one step, so just one signing fails.
        // That call has already been counted and its data recorded.
        if (failNextSign) return std::exchange(failNextSign, 0);
        return card_.SpcSignData(data, raw, rawLength);
    }
    int SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) override {
        return card_.SpcEncodePEM(raw, text, length);
    }
    std::string SpcGetErrMsg(int code) const override { return card_.SpcGetErrMsg(code); }
    void SpcClearEnv() override { ++clears, card_.SpcClearEnv(); }

    int inits = 0, pins = 0, signs = 0, clears = 0;
    int failNextSign = 0;
    std::string signedData;

  private:
    transport::SoftwareCard card_;
};

class CardSignerTest : public ::testing::Test {
  protected:
    // `length` goes in as the room for the text and comes out as the size of the text, so it is
    // set back to 200 before each call.
    int Sign(std::string_view data, std::string_view pin = kTestPin) {
        text.clear();
        length = 200;
        return signer.ChangeSign(data, text, length, pin);
    }
    // The order matters: members are built from top to bottom, and each of the next three is made
    // from the one before it.
    ExpLogHome home;
    transport::CardFiles files = testing_support::MakeCard(home);
    WatchedCard card{files};
    transport::CardSigner signer{card};
    std::string text;
    std::size_t length = 200;
};

TEST_F(CardSignerTest, OpensOnceForSeveralSignaturesAndAgainAfterClearSignEnv) {
    EXPECT_EQ(Sign("first message"), 0);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(Sign("second message"), 0);
    EXPECT_EQ(card.inits, 1);
    EXPECT_EQ(card.pins, 1);
    EXPECT_EQ(card.signs, 2);
    EXPECT_TRUE(signer.EnvironmentOpen());

    EXPECT_EQ(signer.ClearSignEnv(), 0);
    EXPECT_FALSE(signer.EnvironmentOpen());
    EXPECT_EQ(Sign("third message"), 0);
    EXPECT_EQ(card.inits, 2);
    EXPECT_EQ(card.pins, 2);
    // Successful signatures leave nothing in the log.
    EXPECT_EQ(home.ExpLog(), "");
}

TEST_F(CardSignerTest, SignsTheDataUpToItsFirstNul) {
    // The length is given because the constructor would otherwise stop at the NUL: 11 + 1 + 10 =
    // 22 characters.
    std::string data("signed part\0not signed", 22);
    EXPECT_EQ(Sign(data), 0);
    EXPECT_EQ(card.signedData, "signed part");
}

// A refused PIN must not be tried again by the signer itself, hence the count of one. The card is
// cleared and nothing is signed.
TEST_F(CardSignerTest, WrongPinGivesMinusTwoIsPresentedOnceAndLeavesTheEnvironmentClosed) {
    EXPECT_EQ(Sign("message", "000000"), transport::kSignPinRefused);
    EXPECT_EQ(card.pins, 1);
    EXPECT_EQ(card.clears, 1);
    EXPECT_EQ(card.signs, 0);
    EXPECT_FALSE(signer.EnvironmentOpen());
    EXPECT_TRUE(text.empty());
    // the next signature starts over with initialisation and the PIN
    EXPECT_EQ(Sign("message"), 0);
    EXPECT_EQ(card.inits, 2);
    EXPECT_EQ(card.pins, 2);
    EXPECT_EQ(home.ExpLog(), ExpLogHome::Lines({"卡口令验证错[卡口令错误]"}));
}

TEST_F(CardSignerTest, MissingCardGivesMinusOne) {
    // This directory is never made, so initialisation fails and the PIN is not presented at all.
    WatchedCard absent({home.File("nocard/card.key"), home.File("nocard/card.cer")});
    transport::CardSigner s(absent);
    std::size_t n = 200;
    EXPECT_EQ(s.ChangeSign("message", text, n, kTestPin), transport::kSignEnvFailed);
    EXPECT_EQ(absent.pins, 0);
    EXPECT_FALSE(s.EnvironmentOpen());
    EXPECT_EQ(home.ExpLog(), ExpLogHome::Lines({"卡初始化错[读取卡文件失败]"}));
}

TEST_F(CardSignerTest, SigningAndEncodingFailuresKeepTheEnvironmentOpen) {
    // Once the PIN has been accepted, a failure in a later step does not close the environment;
    // the count of PIN checks stays at one throughout.
    card.failNextSign = transport::kSpcSignFailed;
    EXPECT_EQ(Sign("message"), transport::kSignFailed);
    EXPECT_TRUE(signer.EnvironmentOpen());
    EXPECT_EQ(Sign("message"), 0);  // no new PIN check
    EXPECT_EQ(card.pins, 1);

    text.clear();
    length = 10;  // a field too small for the text
    // Calls the signer directly, because Sign would set the length back to 200.
    EXPECT_EQ(signer.ChangeSign("message", text, length, kTestPin), transport::kSignEncodeFailed);
    EXPECT_TRUE(signer.EnvironmentOpen());
    EXPECT_EQ(card.pins, 1);
    EXPECT_EQ(home.ExpLog(),
              ExpLogHome::Lines({"签名失败,err_code is 2566!!SpcSignData返回的错误信息为[签名运算失败]",
                                 "PEM编码失败,错误代码2567!!"}));
}

TEST_F(CardSignerTest, CardSignatureIsAcceptedByExpVerifySignAgainstTheCardsCertificate) {
    const std::string data = "MSGHEAD block and the line of the manifest 舱单";
    ASSERT_EQ(Sign(data), 0);
    fakemq::FakeMq fake;
    // The transport gets its queue functions from the fake, so verification runs without a queue
    // manager.
    mqcontrol::MqEntryPoints mq = fake.EntryPoints();
    home.Write("hvt/config/zez2a.ini", "[ENT201]\r\nSignType=1\r\nqmgrName=QM\r\nqName=INQ\r\n");
    transport::HvLibrary lib(mq);
    transport::TransportOptions options;
    // The lambda refers to the fixture's home, which outlives the transport made in this test.
    options.transportHome = [&] { return std::optional<std::string>(home.File("hvt")); };
    options.certificateFile = files.certFile;
    options.securePassword = "pw42";
    transport::Transport transport(lib, options);
    EXPECT_EQ(transport.ExpVerifySign(text, data), 0);
    // One character more in the data is enough for the same signature to be rejected.
    EXPECT_EQ(transport.ExpVerifySign(text, data + "!"), transport::kVerifyFailed);
}

}  // namespace
