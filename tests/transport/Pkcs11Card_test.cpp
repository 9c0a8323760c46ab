#include "transport/Pkcs11Card.h"

#include <gtest/gtest.h>

#include "SoftHsmToken.h"
#include "transport/CardSigner.h"
#include "transport/Signature.h"
#include "transport/SoftwareCard.h"

namespace {

using testing_support::kTokenPin;
using testing_support::SoftHsmHome;
using Key = transport::TokenRequest::Key;

using testing_support::Signing;

bool Verifies(const std::string& certificate, std::string_view data, const std::string& text) {
    std::optional<std::string> der = transport::Base64Decode(text);
    std::string why;
    return der && transport::VerifyWithCertificate(certificate, data, *der, why) == transport::kVerifyOk;
}

TEST(Pkcs11Card, SignsOnASoftHsmTokenAndTheSignaturesVerifyAgainstItsCertificate) {
    SoftHsmHome home;
    std::string cert = home.MakeToken("station");
    Signing s(home.Card("station"));
    for (std::string_view data : {"first message", "second message, a little longer than the first"}) {
        ASSERT_EQ(s.Sign(data), 0) << home.ExpLog();
        EXPECT_EQ(s.length, s.text.size());
        EXPECT_LE(s.text.size(), 96u) << "a P-256 signature in base64";
        EXPECT_TRUE(Verifies(cert, data, s.text));
        EXPECT_FALSE(Verifies(cert, "other data", s.text));
    }
    EXPECT_EQ(home.ExpLog(), "");
    s.signer.ClearSignEnv();
    ASSERT_EQ(s.Sign("after the pass"), 0) << "a new session for the next pass";
    EXPECT_TRUE(Verifies(cert, "after the pass", s.text));
}

TEST(Pkcs11Card, ASessionClosedUnderThePassIsOpenedAgainOnce) {
    SoftHsmHome home;
    std::string cert = home.MakeToken("station");
    Signing s(home.Card("station"));
    ASSERT_EQ(s.Sign("before"), 0);
    {
        // the same module in the same process, as another part of a program could close the sessions
        transport::Pkcs11Module other;
        ASSERT_EQ(other.Load(home.module), transport::Pkcs11Module::kLoadOk);
        CK_RV rv;
        auto slot = other.FindTokenSlot("station", rv);
        ASSERT_TRUE(slot);
        ASSERT_EQ(other->C_CloseAllSessions(*slot), CKR_OK);
    }
    ASSERT_EQ(s.Sign("after"), 0) << home.ExpLog();
    EXPECT_TRUE(Verifies(cert, "after", s.text));
    EXPECT_NE(home.ExpLog().find("卡会话中断[令牌会话已断开：C_Sign: CKR_SESSION_HANDLE_INVALID]"),
              std::string::npos)
        << home.ExpLog();
}

struct FaultCase {
    const char* name;
    Key key;             // what the token "station" holds
    std::string module;  // empty: SoftHSM2
    std::string token;   // the label the settings name
    std::string pin;
    int result;
    std::string log;
};

TEST(Pkcs11Card, EachFaultOfModuleTokenKeyOrPinHasItsTextAndCode) {
    const std::string pin(kTokenPin);
    const FaultCase cases[] = {
        {"wrong PIN", Key::EcP256, "", "station", "000000", transport::kSignPinRefused,
         "卡口令验证错[卡口令错误：CKR_PIN_INCORRECT]"},
        {"no private key", Key::None, "", "station", pin, transport::kSignEnvFailed,
         "卡初始化错[找不到私钥：令牌上没有私钥]"},
        {"RSA-2048 only", Key::Rsa2048, "", "station", pin, transport::kSignEnvFailed,
         "卡初始化错[私钥类型不符：卡内私钥为RSA-2048，其签名有344个字符，报文头签名域只容200个字符；"
         "本站只用ECDSA签名]"},
        {"no such token", Key::EcP256, "", "other", pin, transport::kSignEnvFailed,
         "没有标签为[other]的令牌]"},
        {"not a PKCS#11 module", Key::EcP256, NOT_PKCS11_MODULE, "station", pin, transport::kSignEnvFailed,
         "卡初始化错[不是PKCS#11模块：" NOT_PKCS11_MODULE ": no C_GetFunctionList]"},
        {"no module there", Key::EcP256, "/nonexistent/libpkcs11.so", "station", pin,
         transport::kSignEnvFailed,
         "卡初始化错[找不到PKCS#11模块：/nonexistent/libpkcs11.so: cannot open shared object file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoftHsmHome home;
        home.MakeToken("station", c.key);
        transport::Pkcs11CardConfig config = home.Card(c.token);
        if (!c.module.empty()) config.module = c.module;
        Signing s(config);
        EXPECT_EQ(s.Sign("a message", c.pin), c.result);
        EXPECT_TRUE(s.text.empty());
        EXPECT_FALSE(s.signer.EnvironmentOpen());
        std::string log = home.ExpLog();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_EQ(log.find(pin), std::string::npos) << "the PIN is never logged";
        EXPECT_EQ(log.find(c.pin), std::string::npos);
    }
}

TEST(Pkcs11Card, KeyKindsTellTheirSignatureSizeAndOnlyEcdsaThatFitsIsTaken) {
    struct Case {
        transport::CardKeyKind kind;
        std::string name;
        std::size_t size;
        bool usable;
    } cases[] = {
        {transport::EcKeyKind(std::string("\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07", 10)), "EC P-256", 96,
         true},
        {transport::EcKeyKind(std::string("\x06\x05\x2B\x81\x04\x00\x22", 7)), "EC P-384", 140, true},
        {transport::EcKeyKind(std::string("\x06\x05\x2B\x81\x04\x00\x23", 7)), "EC P-521", 188, true},
        {transport::EcKeyKind("\x06\x03\x2B\x65\x70"), "EC (curve 06032B6570)", 0, false},
        {transport::RsaKeyKind(256), "RSA-2048", 344, false},
        {transport::RsaKeyKind(128), "RSA-1024", 172, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind.name, c.name);
        EXPECT_EQ(c.kind.signatureTextSize, c.size) << c.name;
        EXPECT_EQ(c.kind.usable, c.usable) << c.name;
    }
    EXPECT_FALSE(transport::RawEcdsaToDer(""));
    EXPECT_FALSE(transport::RawEcdsaToDer("odd"));
    // r = 0x80 (needs a leading zero in DER), s = 0x01
    EXPECT_EQ(transport::RawEcdsaToDer(std::string("\x80\x01", 2)),
              std::string("\x30\x07\x02\x02\x00\x80\x02\x01\x01", 9));
}

TEST(Pkcs11Card, DescribesTheTokenItsKeyAndCertificateWithoutThePin) {
    SoftHsmHome home;
    std::string cert = home.MakeToken("station");
    transport::Pkcs11Card card(home.Card(""));
    transport::Pkcs11CardView view;
    ASSERT_EQ(card.Describe(view), transport::kSpcOk) << card.SpcGetErrMsg(card.Describe(view));
    EXPECT_EQ(view.module, home.module);
    EXPECT_EQ(view.tokenLabel, "station");
    EXPECT_EQ(view.keyKind, "EC P-256");
    EXPECT_EQ(transport::CertificateFingerprint(view.certificate), transport::CertificateFingerprint(cert));
    EXPECT_FALSE(cert.empty());
}

}  // namespace
