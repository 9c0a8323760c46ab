/*
 * Signs through a PKCS#11 card against SoftHSM2 tokens made for the test, and checks both the
 * signatures and the refusals. A test makes a token in a SoftHsmHome, builds a Signing from a card
 * configuration, signs, then judges the result code, the signature text and the home's exp log
 * together. Signatures are verified with the certificate that came back when the key was made,
 * independently of the card. TokenEditor opens a second session on the token "station" in the same
 * process, to read its objects or spoil them between signings. The last tests cover key kinds,
 * signature conversion and the card's description of its token.
 */
#include "transport/Pkcs11Card.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include "SoftHsmToken.h"
#include "transport/CardSigner.h"
#include "transport/OpenSsl.h"
#include "transport/Pkcs11Provision.h"
#include "transport/Signature.h"
#include "transport/SoftwareCard.h"

namespace {

using testing_support::kTokenPin;
using testing_support::SoftHsmHome;
using Key = transport::TokenRequest::Key;

using testing_support::Signing;

// False covers text that is not base64 as well as a signature that does not match, and the reason
// in `why` is dropped. A negative check therefore means something only beside a positive one on
// the same text.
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
        // The DER form is at most 72 bytes: 2 for the sequence header, then twice 2 + 33 for r and
        // s with a leading zero each. In base64 that is 72 / 3 * 4 = 96 characters.
        EXPECT_LE(s.text.size(), 96u) << "a P-256 signature in base64";
        EXPECT_TRUE(Verifies(cert, data, s.text));
        EXPECT_FALSE(Verifies(cert, "other data", s.text));
    }
    // Signing that succeeds must leave the log empty, so an entry here would mean that something
    // was retried or reported on the way.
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
        // PKCS#11 counts sessions and login per process, not per loader, so this second module
        // object reaches the sessions the card under test holds.
        ASSERT_EQ(other.Load(home.module), transport::Pkcs11Module::kLoadOk);
        CK_RV rv;
        auto slot = other.FindTokenSlot("station", rv);
        ASSERT_TRUE(slot);
        // This makes the card's session handle stale. With the last session gone the token also
        // drops the login, so opening a session alone would not be enough to sign again.
        ASSERT_EQ(other->C_CloseAllSessions(*slot), CKR_OK);
    }
    ASSERT_EQ(s.Sign("after"), 0) << home.ExpLog();
    EXPECT_TRUE(Verifies(cert, "after", s.text));
    // The entry proves that the signature above came after a recovery. Without this check the test
    // would also pass if the sessions had never been closed.
    EXPECT_NE(home.ExpLog().find("卡会话中断[令牌会话已断开：C_Sign: CKR_SESSION_HANDLE_INVALID]"),
              std::string::npos)
        << home.ExpLog();
}

// One more key pair, with its certificate, on the token "station" that MakeToken made.
std::string AddKey(const SoftHsmHome& home, const std::string& label, const std::string& id) {
    // Label and ID are given separately, so a caller can add a key that shares its label with
    // another and differs only in CKA_ID.
    transport::TokenRequest request{home.module, "station", label, "second", Key::EcP256, 30, id};
    std::string cert, error;
    // EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns a string.
    EXPECT_EQ(transport::AddKeyToToken(request, kTokenPin, cert, error), 0) << error;
    return cert;
}

// A session of the user on the token "station", to change its objects as a careless tool would.
class TokenEditor {
  public:
    explicit TokenEditor(const SoftHsmHome& home) {
        EXPECT_EQ(module_.Load(home.module), transport::Pkcs11Module::kLoadOk);
        CK_RV rv;
        auto slot = module_.FindTokenSlot("station", rv);
        EXPECT_TRUE(slot);
        // PKCS#11 requires CKF_SERIAL_SESSION on every open, and CKF_RW_SESSION is needed to
        // destroy or change objects stored on the token.
        EXPECT_EQ(
            module_->C_OpenSession(*slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session_),
            CKR_OK);
        // C_Login takes a pointer to non-const bytes, hence a local copy of the PIN.
        std::string pin(kTokenPin);
        // the card in the same process may hold the token's login already
        CK_RV login = module_->C_Login(session_, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()),
                                       static_cast<CK_ULONG>(pin.size()));
        EXPECT_TRUE(login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) << login;
    }
    // Closes its own session only and does not call C_Logout: a logout applies to all sessions of
    // the process on the token and would take the card's login away too. The module is still
    // loaded here, as members are destroyed after this body.
    ~TokenEditor() { module_->C_CloseSession(session_); }
    // Looks up by CKA_ID and expects exactly one match. With none the test fails and the caller
    // gets CK_INVALID_HANDLE; with several it fails and gets the first. `id` is taken by value
    // because the search template wants a pointer to non-const data.
    CK_OBJECT_HANDLE Certificate(std::string id) {
        CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
        CK_RV rv;
        auto found = transport::FindObjects(
            module_, session_,
            {{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())}}, rv);
        EXPECT_EQ(found.size(), 1u) << id;
        return found.empty() ? CK_INVALID_HANDLE : found.front();
    }
    // An attribute that cannot be read comes back as an empty string, the same as one with an
    // empty value.
    std::string Attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
        return transport::ReadAttribute(module_, session_, object, type).value_or("");
    }
    void Destroy(CK_OBJECT_HANDLE object) { EXPECT_EQ(module_->C_DestroyObject(session_, object), CKR_OK); }
    // Changes the CKA_ID of this one object; the key that belonged to a certificate keeps its old
    // ID, which is how the tests part the two.
    void SetId(CK_OBJECT_HANDLE object, std::string id) {
        CK_ATTRIBUTE a{CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())};
        EXPECT_EQ(module_->C_SetAttributeValue(session_, object, &a, 1), CKR_OK);
    }

  private:
    transport::Pkcs11Module module_;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
};

// Two keys under the label the settings name: taking the first would sign with a key the data centre
// may not hold for this station while `stationctl card` shows another's certificate.
TEST(Pkcs11Card, TwoKeysUnderTheLabelAreRefusedUntilKeyIdNamesOne) {
    SoftHsmHome home;
    home.MakeToken("station");
    // The key from MakeToken has "station key" as both label and CKA_ID. This one repeats the
    // label, so only the ID tells them apart.
    std::string second = AddKey(home, "station key", "second id");
    transport::Pkcs11CardConfig config{home.module, "station", "station key"};
    Signing s(config);
    EXPECT_EQ(s.Sign("a message"), transport::kSignEnvFailed);
    EXPECT_TRUE(s.text.empty());
    std::string log = home.ExpLog();
    EXPECT_NE(log.find("卡初始化错[私钥不唯一：令牌上有2个标签为[station key]可用于签名的私钥（CKA_ID: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(transport::KeyIdHex("station key")), std::string::npos) << log;
    EXPECT_NE(log.find(transport::KeyIdHex("second id")), std::string::npos) << log;
    transport::Pkcs11CardView view;
    // Describing still succeeds where signing is refused: the view lists the competing IDs.
    ASSERT_EQ(transport::Pkcs11Card(config).Describe(view), transport::kSpcOk);
    EXPECT_EQ(view.ambiguousIds.size(), 2u);
    EXPECT_TRUE(view.certificate.empty()) << "no certificate is shown as the one in use";

    // a program that looks the certificate up by issuer and serial number finds it
    transport::ossl::Cert cert = transport::ossl::ParseCertificate(second);
    ASSERT_TRUE(cert);
    unsigned char* der = nullptr;
    // With a null pointer, i2d allocates the buffer, which must go back through OPENSSL_free.
    // `der` is set to null again before the next call, as i2d would otherwise write into the freed
    // memory. The result includes the DER tag and length, the form PKCS#11 prescribes for
    // CKA_SERIAL_NUMBER.
    int n = i2d_ASN1_INTEGER(X509_get_serialNumber(cert.get()), &der);
    std::string serial(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    der = nullptr;
    n = i2d_X509_NAME(X509_get_issuer_name(cert.get()), &der);
    std::string issuer(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    {
        TokenEditor editor(home);
        CK_OBJECT_HANDLE object = editor.Certificate("second id");
        EXPECT_EQ(editor.Attribute(object, CKA_SERIAL_NUMBER), serial);
        EXPECT_EQ(editor.Attribute(object, CKA_ISSUER), issuer);
    }

    config.keyId = "second id";
    Signing chosen(config);
    ASSERT_EQ(chosen.Sign("a message"), 0) << home.ExpLog();
    EXPECT_TRUE(Verifies(second, "a message", chosen.text));
    ASSERT_EQ(transport::Pkcs11Card(config).Describe(view), transport::kSpcOk);
    EXPECT_EQ(transport::CertificateFingerprint(view.certificate), transport::CertificateFingerprint(second));
}

// The certificate is the key's by CKA_ID and must hold the key's public key: another key's certificate
// under the key's ID, or none at all, signs nothing.
TEST(Pkcs11Card, ACertificateThatIsNotTheKeysOrNoneSignsNothing) {
    SoftHsmHome home;
    home.MakeToken("station");
    AddKey(home, "other key", "other");
    {
        TokenEditor editor(home);
        // The key's own certificate has to go first. If the other were renamed before that, two
        // would carry the ID "station key" and the lookup would fail its check for a single match.
        editor.Destroy(editor.Certificate("station key"));
        editor.SetId(editor.Certificate("other"), "station key");
    }
    transport::Pkcs11CardConfig config{home.module, "station", "station key"};
    Signing s(config);
    // The mismatch shows only when a finished signature is checked against the certificate, so the
    // code is kSignFailed. A missing certificate, further down, is already noticed while the card
    // is being opened and gives kSignEnvFailed.
    EXPECT_EQ(s.Sign("a message"), transport::kSignFailed);
    EXPECT_TRUE(s.text.empty()) << "nothing to send";
    EXPECT_NE(home.ExpLog().find("私钥与证书不符：令牌上私钥的签名不能用其证书验证"), std::string::npos)
        << home.ExpLog();
    EXPECT_EQ(s.Sign("again"), transport::kSignFailed) << "nor any later signature of the session";

    // Empties the log so that the search below can match only what the next card writes.
    home.ClearExpLog();
    {
        TokenEditor editor(home);
        editor.Destroy(editor.Certificate("station key"));
    }
    Signing none(config);
    EXPECT_EQ(none.Sign("a message"), transport::kSignEnvFailed);
    EXPECT_NE(home.ExpLog().find("卡初始化错[找不到私钥的证书：令牌上没有CKA_ID为[" +
                                 transport::KeyIdHex("station key") + "]的证书"),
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
    // A fragment that must occur somewhere in the log, not a whole entry; some cases leave out the
    // start or the end.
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
        // A fresh home for each case gives it its own token and its own log, so no text of an
        // earlier case can satisfy the search.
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
        // In the wrong PIN case c.pin is "000000" and differs from the token's PIN, so a refused
        // PIN must stay out of the log too. In the other cases both checks look for the same text.
        EXPECT_EQ(log.find(c.pin), std::string::npos);
    }
}

// Sizes are the longest base64 text. P-384: 2 + 2 * (2 + 49) = 104 bytes, 140 characters. P-521: 2
// * (2 + 66) = 136 bytes need a 3-byte header, so 139 bytes and 188 characters. RSA-1024 would fit
// in 200 with 172 and is still not usable, so size alone does not decide. Literals with a zero
// byte inside need their length given, or the string would end there.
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
    // The raw form is r and s in equal halves, so an empty input and the three bytes of "odd"
    // cannot be split and give no value.
    EXPECT_FALSE(transport::RawEcdsaToDer(""));
    EXPECT_FALSE(transport::RawEcdsaToDer("odd"));
    // r = 0x80 (needs a leading zero in DER), s = 0x01
    EXPECT_EQ(transport::RawEcdsaToDer(std::string("\x80\x01", 2)),
              std::string("\x30\x07\x02\x02\x00\x80\x02\x01\x01", 9));
}

TEST(Pkcs11Card, DescribesTheTokenItsKeyAndCertificateWithoutThePin) {
    SoftHsmHome home;
    std::string cert = home.MakeToken("station");
    // An empty token label names no token, and the card then finds the one MakeToken made, as the
    // label checked below shows.
    transport::Pkcs11Card card(home.Card(""));
    transport::Pkcs11CardView view;
    // The second Describe runs only if the first fails, since gtest evaluates the message only
    // then.
    ASSERT_EQ(card.Describe(view), transport::kSpcOk) << card.SpcGetErrMsg(card.Describe(view));
    EXPECT_EQ(view.module, home.module);
    EXPECT_EQ(view.tokenLabel, "station");
    EXPECT_EQ(view.keyKind, "EC P-256");
    EXPECT_EQ(transport::CertificateFingerprint(view.certificate), transport::CertificateFingerprint(cert));
    // Keeps the fingerprint comparison above from passing on two empty certificates.
    EXPECT_FALSE(cert.empty());
}

}  // namespace
