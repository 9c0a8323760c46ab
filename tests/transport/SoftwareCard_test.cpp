#include "transport/SoftwareCard.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include "CardHome.h"
#include "ExpLogHome.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/PosixOnly.h"
#include "transport/OpenSsl.h"
#include "transport/Signature.h"

namespace {

using testing_support::kTestPin;
using testing_support::MakeCard;
using testing_support::TempHome;

// A P-256 key in PEM without any PIN protection, made now.
std::string UnprotectedKeyPem() {
    transport::ossl::Pkey key(EVP_EC_gen("P-256"));
    transport::ossl::Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

TEST(SoftwareCard, CreatesASealedOwnerOnlyKeyAndItsCertificate) {
    POSIX_ONLY("mode 0600 of the key file");
    TempHome home;
    transport::CardFiles files = MakeCard(home);
    std::string key, cert;
    ASSERT_EQ(platform::ReadWholeFile(files.keyFile, key), 0);
    ASSERT_EQ(platform::ReadWholeFile(files.certFile, cert), 0);
    EXPECT_EQ(key.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(key.find(kTestPin), std::string::npos);
    EXPECT_EQ(cert.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(files.keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(transport::CertificateFingerprint(cert).size(), 32u * 3 - 1);
}

TEST(SoftwareCard, RefusesPinsTheSettingsCannotHold) {
    TempHome home;
    transport::CardFiles files = transport::CardFiles::InDirectory(home.Path());
    for (std::string pin : {std::string(), std::string(21, '7')}) {
        std::string error;
        EXPECT_EQ(transport::CreateSoftwareCard(files, pin, "cn", platform::DefaultClock(), 30, error), -1);
        EXPECT_EQ(error, "the PIN must be 1 to 20 characters");
        EXPECT_FALSE(platform::FileExists(files.keyFile));
    }
}

TEST(SoftwareCard, OnlyTheRightPinOpensTheKey) {
    TempHome home;
    transport::CardFiles files = MakeCard(home);
    home.Write("plain/card.key", UnprotectedKeyPem());
    struct Case {
        const char* name;
        std::string keyFile;
        bool init;
        std::string pin;
        int initResult, pinResult;
    } cases[] = {
        {"right PIN", files.keyFile, true, std::string(kTestPin), transport::kSpcOk, transport::kSpcOk},
        {"wrong PIN", files.keyFile, true, "135791", transport::kSpcOk, transport::kSpcPinIncorrect},
        {"empty PIN", files.keyFile, true, "", transport::kSpcOk, transport::kSpcPinIncorrect},
        {"PIN before the environment", files.keyFile, false, std::string(kTestPin), 0,
         transport::kSpcNotOpen},
        {"no key file", home.File("none/card.key"), true, std::string(kTestPin), transport::kSpcNoCard,
         transport::kSpcNotOpen},
        {"key without PIN protection", home.File("plain/card.key"), true, std::string(kTestPin),
         transport::kSpcBadCardFile, transport::kSpcNotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport::SoftwareCard card({c.keyFile, files.certFile});
        if (c.init) {
            EXPECT_EQ(card.SpcInitEnvEx(), c.initResult);
        }
        EXPECT_EQ(card.SpcVerifyPIN(c.pin), c.pinResult);
        std::string raw;
        std::size_t rawLength = 381;
        EXPECT_EQ(card.SpcSignData("data", raw, rawLength) == transport::kSpcOk,
                  c.pinResult == transport::kSpcOk);
    }
}

// The PBKDF2 rounds a key file records.
int IterationsOf(const std::string& keyFile) {
    std::string pem;
    platform::ReadWholeFile(keyFile, pem);
    transport::ossl::Bio bio = transport::ossl::MemoryBio(pem);
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sealed(
        PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr), &X509_SIG_free);
    return sealed ? transport::SealedKeyIterations(sealed.get()) : -2;
}

// A stolen key file must cost today's rounds per PIN guess. Cards of earlier versions (2,048 rounds)
// still open, and are sealed again at the first login with the right PIN; a wrong PIN changes nothing.
TEST(SoftwareCard, KeysAreSealedWithTodaysRoundsAndOldFilesAreSealedAgainAtLogin) {
    TempHome home;
    transport::CardFiles files = transport::CardFiles::InDirectory(home.Path());
    std::string error;
    ASSERT_EQ(transport::CreateSoftwareCard(files, kTestPin, "new", platform::DefaultClock(), 30, error), 0);
    EXPECT_EQ(IterationsOf(files.keyFile), transport::kKeyFileIterations);
    EXPECT_EQ(transport::kKeyFileIterations, 600000);

    testing_support::ExpLogHome logged;
    ASSERT_EQ(transport::CreateSoftwareCard(files, kTestPin, "old", platform::DefaultClock(), 30, error,
                                            transport::kLegacyKeyFileIterations),
              0);
    std::string before;
    platform::ReadWholeFile(files.keyFile, before);
    transport::SoftwareCard card(files);
    ASSERT_EQ(card.SpcInitEnvEx(), transport::kSpcOk);
    EXPECT_EQ(card.SpcVerifyPIN("000000"), transport::kSpcPinIncorrect);
    std::string after;
    platform::ReadWholeFile(files.keyFile, after);
    EXPECT_EQ(after, before) << "a wrong PIN seals nothing";
    ASSERT_EQ(card.SpcVerifyPIN(kTestPin), transport::kSpcOk);
    EXPECT_EQ(IterationsOf(files.keyFile), transport::kKeyFileIterations);
    EXPECT_NE(logged.ExpLog().find("已重新加密(PBKDF2 600000次)"), std::string::npos) << logged.ExpLog();
    card.SpcClearEnv();
    std::string signature = testing_support::SignWithCard(files, "still the same key");
    std::string cert, why;
    platform::ReadWholeFile(files.certFile, cert);
    std::optional<std::string> der = transport::Base64Decode(signature);
    ASSERT_TRUE(der);
    EXPECT_EQ(transport::VerifyWithCertificate(cert, "still the same key", *der, why), transport::kVerifyOk);
}

TEST(SoftwareCard, SignatureTextFitsTheFieldAndVerifiesAgainstTheCertificate) {
    TempHome home;
    transport::CardFiles files = MakeCard(home);
    std::string cert;
    platform::ReadWholeFile(files.certFile, cert);
    transport::SoftwareCard card(files);
    ASSERT_EQ(card.SpcInitEnvEx(), 0);
    ASSERT_EQ(card.SpcVerifyPIN(kTestPin), 0);
    for (std::string data : {std::string(), std::string("x"), std::string(100000, '\xB1')}) {
        std::string raw, text;
        std::size_t rawLength = 381, length = 200;
        ASSERT_EQ(card.SpcSignData(data, raw, rawLength), 0);
        EXPECT_EQ(rawLength, raw.size());
        ASSERT_EQ(card.SpcEncodePEM(raw, text, length), 0);
        EXPECT_EQ(length, text.size());
        EXPECT_LE(text.size(), 96u);
        EXPECT_EQ(transport::Base64Decode(text), raw);
        std::string why;
        EXPECT_EQ(transport::VerifyWithCertificate(cert, data, raw, why), transport::kVerifyOk) << why;
    }
    std::string raw, text;
    std::size_t rawLength = 8, length = 10;
    EXPECT_EQ(card.SpcSignData("data", raw, rawLength), transport::kSpcBufferTooSmall);
    EXPECT_EQ(card.SpcEncodePEM(std::string(64, 'r'), text, length), transport::kSpcBufferTooSmall);
    EXPECT_EQ(length, 88u);  // what it would need
    card.SpcClearEnv();
    rawLength = 381;
    EXPECT_EQ(card.SpcSignData("data", raw, rawLength), transport::kSpcPinNotVerified);
}

TEST(SoftwareCard, OpensslCommandLineAcceptsTheSignatureAndRefusesChangedData) {
    POSIX_ONLY("the host's /usr/bin/openssl");
    if (!platform::FileExists("/usr/bin/openssl")) GTEST_SKIP() << "the openssl program is not installed";
    TempHome home;
    transport::CardFiles files = MakeCard(home);
    const std::string data = "MSGHEAD 舱单 message from offset 322";
    auto der = transport::Base64Decode(testing_support::SignWithCard(files, data));
    ASSERT_TRUE(der);
    home.Write("sig.der", *der);
    home.Write("data.bin", data);
    home.Write("changed.bin", data + " ");
    auto run = [&](std::vector<std::string> argv) {
        platform::ProcessSpec spec;
        spec.argv = std::move(argv);
        spec.outputFile = home.File("openssl.out");
        int exitCode = -1;
        EXPECT_EQ(platform::RunAndWait(spec, 20000, exitCode), 0);
        return exitCode;
    };
    ASSERT_EQ(run({"/usr/bin/openssl", "x509", "-in", files.certFile, "-pubkey", "-noout", "-out",
                   home.File("pub.pem")}),
              0);
    EXPECT_EQ(run({"/usr/bin/openssl", "dgst", "-sha256", "-verify", home.File("pub.pem"), "-signature",
                   home.File("sig.der"), home.File("data.bin")}),
              0)
        << home.Read("openssl.out");
    EXPECT_EQ(run({"/usr/bin/openssl", "dgst", "-sha256", "-verify", home.File("pub.pem"), "-signature",
                   home.File("sig.der"), home.File("changed.bin")}),
              1);
}

TEST(SoftwareCard, ErrorTextsNameEachCause) {
    transport::SoftwareCard card({"", ""});
    EXPECT_EQ(card.SpcGetErrMsg(transport::kSpcPinIncorrect), "卡口令错误");
    EXPECT_EQ(card.SpcGetErrMsg(transport::kSpcNoCard), "读取卡文件失败");
    EXPECT_EQ(card.SpcGetErrMsg(77), "未知错误[77]");
}

}  // namespace
