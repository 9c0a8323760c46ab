/*
 * Exercises the transport against an in-memory MQ, checking results, exact log lines and what is
 * left open. A test builds a ProbedLibrary over the fake's entry points, hands it to a Transport
 * and compares the log afterwards; the fixture's ini file and queues decide which step succeeds.
 * The verification tests add a software card and a port.cer, and follow a signature through the
 * password, the certificate file, the judgement of that certificate and the library's check. The
 * fake's state is shared by the fixture and the library, so it is reset before each case that
 * depends on it.
 */
#include "transport/Transport.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "CardHome.h"
#include "ExpLogHome.h"
#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "support/FakeMq.h"
#include "support/PosixOnly.h"
#include "transport/OpenSsl.h"
#include "transport/TrustAnchor.h"

namespace {

using testing_support::ExpLogHome;

// LOOP101 sends to the queue that ENT201 receives from, which gives a round trip. MISSINGQ is not
// created by SetUp, and NONAME leaves out qName, so the two fail at different steps: one when the
// queue is opened, the other when the profile is read.
constexpr const char* kIni =
    "; transport profiles of the test station\r\n"
    "[MFT101]\r\nSignType=0\r\nqmgrName=QM_STATION\r\nqName=OUTQ\r\n"
    "[ENT101]\r\nSignType=0\r\nqmgrName=QM_STATION\r\nqName=OUTQ\r\n"
    "[ENT201]\r\nSignType=1\r\nqmgrName=QM_STATION\r\nqName=INQ\r\n"
    "[LOOP101]\r\nqmgrName=QM_STATION\r\nqName=INQ\r\n"
    "[NOQUEUE]\r\nqmgrName=QM_STATION\r\nqName=MISSINGQ\r\n"
    "[NONAME]\r\nqmgrName=QM_STATION\r\n";

// Written for each send, receive or verification that gets past opening, also when the handles are
// already held. Commit and free do not write it.
const std::string kOpened = "成功打开工厂句柄! ";

// Counts what the wrappers create, and fails the operations a test names.
class ProbedLibrary : public transport::HvLibrary {
  public:
    using HvLibrary::HvLibrary;
    // Counts before it can fail, so a refused attempt is counted too. The comma drops the number
    // that Fail returns: the caller sees kNoHandle and learns the reason from the recorded
    // message.
    transport::HvHandle HVGetDynamicLoadHVFactory(std::string_view n, std::string_view p) override {
        ++factories;
        if (failFactory) return Fail(-1, "factory down"), transport::kNoHandle;
        return HvLibrary::HVGetDynamicLoadHVFactory(n, p);
    }
    transport::HvHandle HVGetTransData(transport::HvHandle f) override {
        if (failTransData) return Fail(-1, "transport data down"), transport::kNoHandle;
        return HvLibrary::HVGetTransData(f);
    }
    transport::HvHandle HVGetSecure(transport::HvHandle f) override {
        if (failSecure) return Fail(-1, "secure down"), transport::kNoHandle;
        return HvLibrary::HVGetSecure(f);
    }
    // Frees for real before reporting the made-up failure, so a test of the error path leaves no
    // handle behind in the library. The factory's counterpart below does the same.
    int HVFreeTransData(transport::HvHandle* h) override {
        int r = HvLibrary::HVFreeTransData(h);
        return failFreeTransData ? Fail(-31, "transport data busy") : r;
    }
    int HVFreeDynamicLoadHVFactory(transport::HvHandle* h) override {
        int r = HvLibrary::HVFreeDynamicLoadHVFactory(h);
        return failFreeFactory ? Fail(-32, "factory busy") : r;
    }
    // Notes the length before passing the call on. Since the field starts at -1, a test can tell
    // from it both whether the library was asked and how many certificate bytes it was given.
    int HVVerifySign(transport::HvHandle s, std::string_view d, std::string_view sig,
                     const transport::HvCertificate& c) override {
        certificateLength = c.length;
        return HvLibrary::HVVerifySign(s, d, sig, c);
    }
    int factories = 0;
    int certificateLength = -1;
    bool failFactory = false, failTransData = false, failSecure = false;
    bool failFreeTransData = false, failFreeFactory = false;
};

class TransportTest : public ::testing::Test {
  protected:
    // A case may have cleared an entry point, stopped the queue manager or emptied hvtHome, so all
    // of these are set again and not just the fake's state. Naming OUTQ and INQ is enough to
    // create them, since operator[] adds an empty queue.
    void SetUp() override {
        fake.state = fakemq::State{};  // SetUp runs again for each case of a table
        mq = fake.EntryPoints();
        auto& qm = fakemq::Current().qmgrs["QM_STATION"];
        qm.queues["OUTQ"];
        qm.queues["INQ"];
        home.Write("hvt/config/zez2a.ini", kIni);
        hvtHome = home.File("hvt");
    }
    transport::TransportOptions Options() {
        transport::TransportOptions o;
        // Reads hvtHome at the time of the call and not now, so a test can take the home away or
        // give it back while a Transport is in use.
        o.transportHome = [this] { return hvtHome; };
        o.certificateFile = home.File("port.cer");
        o.securePassword = "k3y9";
        return o;
    }
    std::string Ini() const { return home.File("hvt/config/zez2a.ini"); }
    // Indexing creates what it does not find, so a queue that was not there before comes back
    // empty.
    std::deque<std::string>& Queue(const std::string& name) {
        return fakemq::Current().qmgrs["QM_STATION"].queues[name];
    }
    static bool NothingLeftOpen() {
        return fakemq::Current().connections.empty() && fakemq::Current().objects.empty();
    }

    ExpLogHome home;
    fakemq::FakeMq fake;
    mqcontrol::MqEntryPoints mq;
    // An empty optional plays the part of an HVT_HOME that is not set.
    std::optional<std::string> hvtHome;
};

TEST_F(TransportTest, SentMessageComesBackByteIdenticalAndAnEmptyQueueGivesOne) {
    ProbedLibrary lib(mq);
    transport::Transport t(lib, Options());
    // Includes a control byte, UTF-8 text and two bytes that are not valid UTF-8, so a conversion
    // or a cut on the way would be noticed.
    const std::string message = "MFT\x01 舱单 line \xFE\xFF end";
    EXPECT_EQ(t.ExpSendData(message, "MFT101"), 0);
    ASSERT_EQ(Queue("OUTQ").size(), 1u);
    EXPECT_EQ(Queue("OUTQ").front(), message);
    EXPECT_EQ(fakemq::Current().lastPersistence, MQPER_PERSISTENT);

    EXPECT_EQ(t.ExpSendData(message, "LOOP101"), 0);
    std::string got;
    EXPECT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), 0);
    EXPECT_EQ(got, message);
    EXPECT_EQ(t.ExpReceiveData(got, 4 << 20, "ENT201", 1), 1);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(t.ExpCommitReceive(), 0);
    // Two sends and two receives have gone before, yet there is one commit: it comes from
    // ExpCommitReceive, and the sends made none.
    EXPECT_EQ(fakemq::Current().commits, 1);
    EXPECT_EQ(lib.factories, 1);  // the handles are kept across the calls of a pass
    EXPECT_EQ(fakemq::Current().connections.size(), 1u) << "and so is the connection";
    EXPECT_EQ(t.ExpFreeTransport(), 0);
    EXPECT_TRUE(NothingLeftOpen());
    // Four opened lines for six calls: the two sends and the two receives, but not the commit or
    // the free.
    EXPECT_EQ(home.ExpLog(), ExpLogHome::Lines({kOpened, kOpened, kOpened, kOpened}));
}

TEST_F(TransportTest, EachSendFailureReturnsMinusOneWithItsLogLines) {
    // The paths and messages are built here because the expected log lines hold the temporary
    // directory and the system's own text for ENOENT.
    std::string ini = Ini();
    std::string noFile = "cannot read transport configuration " + home.File("nowhere/config/zez2a.ini") +
                         ": " + platform::ErrorText(ENOENT);
    std::string noHome = "no transport configuration path: the environment variable HVT_HOME is not set";
    // The cases go through the steps of a send in order: configuration path, file, profile,
    // connect, open, put. Failures before the handles are open log the failed-open line instead of
    // kOpened.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* profile;
        std::string log;
    } cases[] = {
        {"HVT_HOME not set", [&] { hvtHome.reset(); }, "MFT101",
         ExpLogHome::Lines({"call HVSetTransConfigFile error! code[-3], errmsg[" + noHome + "]",
                            "打开工厂句柄失败! 原因: " + noHome + "!"})},
        {"zez2a.ini missing", [&] { hvtHome = home.File("nowhere"); }, "MFT101",
         ExpLogHome::Lines({"call HVSetTransConfigFile error! code[-4], errmsg[" + noFile + "]",
                            "打开工厂句柄失败! 原因: " + noFile + "!"})},
        {"profile missing", [] {}, "XYZ101",
         ExpLogHome::Lines(
             {kOpened,
              "call HVSetSendTransInfoByFile error! code[-6], errmsg[no profile [XYZ101] in " + ini + "]"})},
        {"profile without qName", [] {}, "NONAME",
         ExpLogHome::Lines(
             {kOpened, "call HVSetSendTransInfoByFile error! code[-7], errmsg[profile [NONAME] of " + ini +
                           " names no qName]"})},
        {"queue manager stopped", [] { fakemq::Current().qmgrs["QM_STATION"].running = false; }, "MFT101",
         ExpLogHome::Lines({kOpened,
                            "call HVSendData error! code[-10], errmsg[MQCONN QM_STATION failed: completion "
                            "code 2, reason 2059]"})},
        {"queue missing", [] {}, "NOQUEUE",
         ExpLogHome::Lines({kOpened,
                            "call HVSendData error! code[-11], errmsg[MQOPEN MISSINGQ failed: completion "
                            "code 2, reason 2085]"})},
        {"put refused", [] { fakemq::Current().failPutReason = MQRC_Q_FULL; }, "MFT101",
         ExpLogHome::Lines({kOpened,
                            "call HVSendData error! code[-12], errmsg[MQPUT OUTQ failed: completion code 2, "
                            "reason 2053]"})},
        {"MQ entry point missing", [&] { mq.MQPUT = nullptr; }, "MFT101",
         ExpLogHome::Lines({kOpened,
                            "call HVSendData error! code[-9], errmsg[the MQ library is not loaded or lacks "
                            "MQCONN/MQOPEN/MQPUT/MQGET/MQCLOSE/MQDISC]"})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged; without it, a stopped queue manager would make
        // the later cases fail at MQCONN instead of at their own step.
        SetUp();
        home.ClearExpLog();
        // Has to run before the library is built, because one case takes MQPUT out of the entry
        // points that the library is made from.
        c.arrange();
        ProbedLibrary lib(mq);
        transport::Transport t(lib, Options());
        EXPECT_EQ(t.ExpSendData("message", c.profile), -1);
        EXPECT_EQ(home.ExpLog(), c.log);
        EXPECT_TRUE(Queue("OUTQ").empty());
        // Checked while the transport still lives, so it is the failed send that closed the queue
        // and the connection, not the destructor. After a successful send the connection is kept.
        EXPECT_TRUE(NothingLeftOpen());
    }
}

// A message longer than the caller's buffer would block the queue: it is taken whole all the same,
// within the unit of work, for the caller to keep aside and commit.
TEST_F(TransportTest, ReceiveFailuresAndAMessageTooLargeTakenWhole) {
    ProbedLibrary lib(mq);
    transport::Transport t(lib, Options());
    Queue("INQ").push_back("twenty bytes of data");
    std::string got;
    // The message has 20 bytes and the limit is 10: the result tells of the excess, but the text
    // is complete and not cut to 10.
    EXPECT_EQ(t.ExpReceiveData(got, 10, "ENT201", 1), transport::kReceivedTooLarge);
    EXPECT_EQ(got, "twenty bytes of data");
    EXPECT_EQ(t.ExpCommitReceive(), 0);
    EXPECT_EQ(fakemq::Current().commits, 1);
    EXPECT_TRUE(Queue("INQ").empty());
    // Exactly as long as the limit of 10, the largest message that still counts as fitting.
    Queue("INQ").push_back("ten bytes!");
    EXPECT_EQ(t.ReceivedBackoutCount(), 0);
    fakemq::Current().backoutCount = 7;  // backed out by seven passes before
    EXPECT_EQ(t.ExpReceiveData(got, 10, "ENT201", 1), 0) << "one that fits is no oversize";
    EXPECT_EQ(t.ReceivedBackoutCount(), 7);
    EXPECT_EQ(t.ExpReceiveData(got, 20, "NOSUCH", 1), -1);
    std::string log = home.ExpLog();
    // The line says "call HVReceiveData:" without "error!", since the message was taken after all.
    // The missing profile below is logged as an error.
    EXPECT_NE(log.find("call HVReceiveData: code[-14], errmsg[message of 20 bytes on INQ is longer than the "
                       "receive buffer of 10 bytes; taken whole]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("call HVSetReceiveTransInfoByFile error! code[-6], errmsg[no profile [NOSUCH] in " +
                       Ini() + "]"),
              std::string::npos);
    // The get does not wait on an empty queue and runs under syncpoint, so the message is lost to
    // the queue only with the commit.
    EXPECT_EQ(fakemq::Current().lastGetOptions, MQGMO_NO_WAIT | MQGMO_SYNCPOINT);
}

TEST_F(TransportTest, FailedOpenKeepsItsHandlesAndTheNextCallSetsTheConfigurationAgain) {
    ProbedLibrary lib(mq);
    transport::Transport t(lib, Options());
    hvtHome.reset();
    EXPECT_EQ(t.ExpSendData("first", "MFT101"), -1);
    // The factory was made before the configuration path was found missing, so there is something
    // to hold even though the call failed.
    EXPECT_TRUE(t.HoldsHandles());
    hvtHome = home.File("hvt");
    EXPECT_EQ(t.ExpSendData("second", "MFT101"), 0);
    // Still one factory: the second call reused the handles but asked for the home again. Had it
    // taken the handles for a finished opening, it would have had no configuration to send with.
    EXPECT_EQ(lib.factories, 1);
    EXPECT_EQ(Queue("OUTQ"), std::deque<std::string>{"second"});
    EXPECT_EQ(t.ExpFreeTransport(), 0);
    EXPECT_FALSE(t.HoldsHandles());
    EXPECT_EQ(t.ExpSendData("third", "MFT101"), 0);
    EXPECT_EQ(lib.factories, 2);  // released handles are made anew
}

TEST_F(TransportTest, OpenStepFailuresLogTheirOwnLines) {
    struct Case {
        // A pointer to member picks the flag to set, so one loop serves all three failures.
        bool ProbedLibrary::*fail;
        std::string firstLine, reason;
    } cases[] = {
        {&ProbedLibrary::failFactory, "factory down", "factory down"},
        {&ProbedLibrary::failTransData, "transport data down", "transport data down"},
        {&ProbedLibrary::failSecure, "call HVGetSecure error!errmsg[secure down]", "secure down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine);
        home.ClearExpLog();
        ProbedLibrary lib(mq);
        lib.*c.fail = true;
        transport::Transport t(lib, Options());
        // Opening directly logs the line of the failed step. The send opens too, so it logs that
        // line again and adds its own with the reason, which makes three lines in all. For the
        // secure handle the step's line wraps the reason; for the other two it is the bare reason.
        EXPECT_EQ(t.ExpOpenTransport(), -1);
        EXPECT_EQ(t.ExpSendData("m", "MFT101"), -1);
        std::string opened = "打开工厂句柄失败! 原因: " + c.reason + "!";
        EXPECT_EQ(home.ExpLog(), ExpLogHome::Lines({c.firstLine, c.firstLine, opened}));
    }
}

TEST_F(TransportTest, FreeReportsTheLaterFailureAndEmptiesEverySlot) {
    // Both frees are tried even when the first one fails, so both lines appear in the last case.
    // Its result is -11, the factory's, which replaces the -10 of the transport data.
    struct Case {
        bool transData, factory;
        int result;
        std::string log;
    } cases[] = {
        {false, false, 0, ""},
        {true, false, -10,
         ExpLogHome::Lines({"call HVFreeTransData error! code[-31], errmsg[transport data busy]"})},
        {false, true, -11,
         ExpLogHome::Lines({"call HVFreeDynamicLoadHVFactory error! code[-32], errmsg[factory busy]"})},
        {true, true, -11,
         ExpLogHome::Lines({"call HVFreeTransData error! code[-31], errmsg[transport data busy]",
                            "call HVFreeDynamicLoadHVFactory error! code[-32], errmsg[factory busy]"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ProbedLibrary lib(mq);
        transport::Transport t(lib, Options());
        ASSERT_EQ(t.ExpOpenTransport(), 0);
        home.ClearExpLog();
        // Set after the opening so that the handles really exist and the failure falls on the free
        // alone.
        lib.failFreeTransData = c.transData;
        lib.failFreeFactory = c.factory;
        EXPECT_EQ(t.ExpFreeTransport(), c.result);
        EXPECT_FALSE(t.HoldsHandles());
        EXPECT_EQ(home.ExpLog(), c.log);
        // The failure flags are still set, so a 0 here also shows that neither free function was
        // called on the emptied slots.
        EXPECT_EQ(t.ExpFreeTransport(), 0);  // nothing held: nothing to free
    }
}

TEST_F(TransportTest, ConfigValuesAreReadAnewAndFailuresLogged) {
    ProbedLibrary lib(mq);
    transport::Transport t(lib, Options());
    // The size counts the terminating byte, as for a C buffer: qName is INQ, and a size of 3
    // leaves room for "IN". Cutting a value is no failure and logs nothing. Section and key are
    // found whatever their case.
    struct Case {
        const char *section, *key;
        std::size_t size;
        int result;
        const char* value;
    } cases[] = {
        {"ENT201", "SignType", 2, 0, "1"},
        {"ent201", "signtype", 2, 0, "1"},
        {"ENT201", "qName", 3, 0, "IN"},
        {"ENT201", "Missing", 2, transport::kHvNoSuchKey, ""},
        {"ENT999", "SignType", 2, transport::kHvNoSuchKey, ""},
    };
    for (const auto& c : cases) {
        // Starts filled so that a failed lookup has to empty it; text left from an earlier call
        // must not pass for a value.
        std::string value = "stale";
        EXPECT_EQ(t.ExpGetConfigValue(c.section, c.key, value, c.size), c.result)
            << c.section << "/" << c.key;
        EXPECT_EQ(value, c.value);
    }
    // The same transport has just read values with success, so the failure below shows that it
    // does not keep the file's contents or its path. The path is empty in the logged line for that
    // reason.
    hvtHome.reset();
    std::string value;
    EXPECT_EQ(t.ExpGetConfigValue("ENT201", "SignType", value, 2), transport::kHvConfigUnreadable);
    std::string ini = Ini();
    EXPECT_EQ(
        home.ExpLog(),
        ExpLogHome::Lines({"error:取配置出错，configFilePath = [" + ini +
                               "],[no key Missing in section [ENT201] of " + ini + "]",
                           "error:取配置出错，configFilePath = [" + ini +
                               "],[no key SignType in section [ENT999] of " + ini + "]",
                           "error:取配置出错，configFilePath = [],[cannot read transport configuration : " +
                               platform::ErrorText(ENOENT) + "]"}));
    EXPECT_FALSE(t.HoldsHandles());  // reading a value opens nothing
}

class VerifyTest : public TransportTest {
  protected:
    // The base set-up comes first, as the card is made in the same home directory. The signature
    // is made once over `data`, and the cases then vary one part at a time.
    void SetUp() override {
        TransportTest::SetUp();
        card = testing_support::MakeCard(home);
        platform::ReadWholeFile(card.certFile, pem);
        home.Write("port.cer", pem);
        signature = testing_support::SignWithCard(card, data);
    }
    static std::string Der(const std::string& pemText) {
        transport::ossl::Cert cert = transport::ossl::ParseCertificate(pemText);
        unsigned char* out = nullptr;
        // Given a null pointer, i2d_X509 allocates the buffer itself and returns its length. The
        // buffer belongs to the caller and has to go back through OPENSSL_free, so the bytes are
        // copied into the string first.
        int n = i2d_X509(cert.get(), &out);
        std::string der(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
        OPENSSL_free(out);
        return der;
    }
    // The card's certificate made again with another keyUsage, signed by the card's own key.
    std::string CertificateWithKeyUsage(const transport::CardFiles& files, const char* usage) {
        transport::ossl::Cert cert = transport::ossl::ParseCertificate(pem);
        std::string keyPem;
        platform::ReadWholeFile(files.keyFile, keyPem);
        transport::ossl::Bio bio = transport::ossl::MemoryBio(keyPem);
        // Without a callback, OpenSSL takes the last argument as a NUL-terminated passphrase and
        // wants it as a non-const pointer, hence the copy into a string.
        std::string pin(testing_support::kTestPin);
        transport::ossl::Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, pin.data()));
        EXPECT_TRUE(key);
        // The old extension is taken out first, or the certificate would carry two of the same
        // kind. X509_delete_ext hands the removed one to the caller, who has to free it.
        int at = X509_get_ext_by_NID(cert.get(), NID_key_usage, -1);
        X509_EXTENSION_free(X509_delete_ext(cert.get(), at));
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The certificate is given as both issuer and subject because it is signed by its own key.
        X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, usage);
        // X509_add_ext stores a copy, so the original is still ours to free.
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
        // The signature covers the extensions, so it is made anew after the last change to them.
        X509_sign(cert.get(), key.get(), EVP_sha256());
        transport::ossl::Bio out(BIO_new(BIO_s_mem()));
        PEM_write_bio_X509(out.get(), cert.get());
        char* text = nullptr;
        // The pointer leads into the BIO's own memory. Returning a string copies the bytes before
        // the BIO is freed at the end of the function.
        long n = BIO_get_mem_data(out.get(), &text);
        return std::string(text, static_cast<std::size_t>(n));
    }
    transport::CardFiles card;
    std::string pem, signature;
    std::string data = "MSGHEAD 报关单回执 body of the receipt";
};

TEST_F(VerifyTest, SignatureOfTheCardVerifiesAndAnyChangeIsRefused) {
    std::string otherCard;
    platform::ReadWholeFile(testing_support::MakeCard(home, "other").certFile, otherCard);
    std::string changedData = data;
    // Flips the lowest bit of the fourth byte: 'H' (0x48) becomes 'I' (0x49).
    changedData[3] ^= 1;
    std::string changedSig = signature;
    // Picks 'B' when the character is already 'A', so the signature differs whatever it held
    // there.
    changedSig[10] = changedSig[10] == 'A' ? 'B' : 'A';
    // The space takes the place of the character at index 20, so the length stays the same and the
    // lost character is what the check must notice.
    std::string spaced = signature.substr(0, 20) + " " + signature.substr(21);
    struct Case {
        const char* name;
        std::string cert, signature, data;
        int result;
    } cases[] = {
        {"PEM certificate", pem, signature, data, 0},
        {"DER certificate", Der(pem), signature, data, 0},
        {"data up to its first NUL", pem, signature, data + std::string(1, '\0') + "tail", 0},
        {"a changed byte of data", pem, signature, changedData, transport::kVerifyFailed},
        {"a changed byte of signature", pem, changedSig, data, transport::kVerifyFailed},
        {"a space inside the signature", pem, spaced, data, transport::kVerifyFailed},
        {"another card's certificate", otherCard, signature, data, transport::kVerifyFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.ClearExpLog();
        home.Write("port.cer", c.cert);
        ProbedLibrary lib(mq);
        transport::Transport t(lib, Options());
        EXPECT_EQ(t.ExpVerifySign(c.signature, c.data), c.result);
        std::string log = ExpLogHome::Lines({kOpened});
        // The reason is taken from the library after the call, so the test fixes the form of the
        // line and not the wording of the reason.
        if (c.result != 0)
            log += ExpLogHome::Lines({"call HVVerifySign error!errmsg[" + lib.HVGetLastErrorMessage() + "]"});
        EXPECT_EQ(home.ExpLog(), log);

        // The same check made ahead of its turn agrees with the library's, and the transport tells
        // the same result in the same lines with its answer: a verified one stands for the library's
        // check, any other asks the library.
        transport::VerifyingAhead ahead(1);
        // The trusted certificate is there because the verification above has already read it. The
        // check made ahead uses it, and so judges by the same certificate as the transport.
        ASSERT_TRUE(t.TrustedCertificate());
        ASSERT_TRUE(ahead.Start(t.TrustedCertificate(), c.signature, c.data));
        std::optional<transport::VerifiedAhead> answer = ahead.Take(c.signature, c.data);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->verified, c.result == 0);
        home.ClearExpLog();
        // Back to "not asked", so that the value after the next call speaks for that call alone.
        lib.certificateLength = -1;
        EXPECT_EQ(t.ExpVerifySign(c.signature, c.data, &*answer), c.result);
        EXPECT_EQ(lib.certificateLength != -1, c.result != 0) << "HVVerifySign asked only after a failure";
        EXPECT_EQ(home.ExpLog(), log);
    }
}

// An answer made ahead counts only for the certificate the transport trusts now: one verified
// against another certificate (a port.cer replaced, read again by a later pass) is checked again.
TEST_F(VerifyTest, AnAnswerMadeAheadAgainstAnotherCertificateIsCheckedAgain) {
    std::string otherCard;
    platform::ReadWholeFile(testing_support::MakeCard(home, "other").certFile, otherCard);
    home.Write("port.cer", otherCard);
    ProbedLibrary lib(mq);
    transport::Transport t(lib, Options());
    // Claims success for the card's own certificate, while port.cer now holds another card's. If
    // the claim were taken as it stands, the result would be 0; instead the library is asked and
    // refuses the signature.
    transport::VerifiedAhead answer{std::make_shared<const std::string>(pem), true};
    EXPECT_EQ(t.ExpVerifySign(signature, data, &answer), transport::kVerifyFailed);
    EXPECT_NE(lib.certificateLength, -1);
}

TEST_F(VerifyTest, PasswordCertificateFileAndOpenFailuresHaveTheirOwnResults) {
    // The cases stop at different points before the signature is looked at. With no HVT_HOME the
    // opening fails, so kOpened is missing there; the password and the certificate file are
    // reached after it.
    struct Case {
        const char* name;
        std::function<void(transport::TransportOptions&)> arrange;
        int result;
        std::string log;
    } cases[] = {
        {"password too long", [](auto& o) { o.securePassword = "12345"; }, transport::kVerifyPasswordRefused,
         ExpLogHome::Lines(
             {kOpened,
              "call HVSetOptionValue error!errmsg[the secure password must be 4 characters, 5 given]"})},
        {"password not set", [](auto& o) { o.securePassword.clear(); }, transport::kVerifyPasswordRefused,
         ExpLogHome::Lines({kOpened,
                            "call HVSetOptionValue error!errmsg[the secure password must be 4 characters, 0 "
                            "given (none is set)]"})},
        {"port.cer missing", [&](auto& o) { o.certificateFile = home.File("missing/port.cer"); },
         transport::kVerifyNoCertificate,
         ExpLogHome::Lines({kOpened, "读取证书文件失败! 文件: [" + home.File("missing/port.cer") +
                                         "], 原因: [" + platform::ErrorText(ENOENT) + "]"})},
        {"HVT_HOME not set", [&](auto& o) { o.transportHome = [] { return std::optional<std::string>(); }; },
         transport::kVerifyNoTransport,
         ExpLogHome::Lines(
             {"call HVSetTransConfigFile error! code[-3], errmsg[no transport configuration path: the "
              "environment variable HVT_HOME is not set]",
              "打开工厂句柄失败! 原因: no transport configuration path: the environment variable "
              "HVT_HOME is not set!"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.ClearExpLog();
        ProbedLibrary lib(mq);
        transport::TransportOptions o = Options();
        // Changes a copy of the options before the transport is built from them, so a case leaves
        // nothing behind for the next.
        c.arrange(o);
        transport::Transport t(lib, o);
        EXPECT_EQ(t.ExpVerifySign(signature, data), c.result);
        EXPECT_EQ(home.ExpLog(), c.log);
        EXPECT_EQ(lib.certificateLength, -1);  // HVVerifySign was not called
    }
}

TEST_F(VerifyTest, OnlyTheFirst4096BytesOfTheCertificateFileArePassed) {
    // The padding takes the file past 4096 bytes, while the certificate at its start lies wholly
    // within them. So the cut is harmless to the check, and the length passed shows that it was
    // made.
    home.Write("port.cer", pem + std::string(5000, '#'));
    ProbedLibrary lib(mq);
    transport::Transport t(lib, Options());
    EXPECT_EQ(t.ExpVerifySign(signature, data), 0);
    EXPECT_EQ(lib.certificateLength, 4096);
}

// The certificate that decides which receipts are believed: one that someone else could have swapped,
// one for other uses than signatures, or one out of its time is refused before any signature is
// checked, and the receipt waits on the queue (the pass treats the result as "cannot check").
TEST_F(VerifyTest, APortCerThatCannotBeTrustedIsRefusedBeforeAnySignatureIsChecked) {
    POSIX_ONLY("file mode bits");
    // Valid for 365 days from 2001-01-01, and 2001 is no leap year, so the certificate ends on
    // 2002-01-01, the date expected in the logged text.
    platform::FixedClock in2001(978307200);  // 2001-01-01
    transport::CardFiles old = testing_support::MakeCard(home, "old");
    std::string error, expired;
    ASSERT_EQ(transport::CreateSoftwareCard(old, testing_support::kTestPin, "old", in2001, 365, error,
                                            testing_support::kTestKeyIterations),
              0)
        << error;
    platform::ReadWholeFile(old.certFile, expired);
    // Signed with the old card's key, so that the case which allows expired certificates can get
    // as far as a matching signature and give 0.
    std::string signedByOld = testing_support::SignWithCard(old, data);
    std::string notForSigning = CertificateWithKeyUsage(card, "keyCertSign");
    struct Case {
        const char* name;
        std::string cert;
        unsigned mode;
        bool allowExpired;
        std::string sig;
        int result;
        // A piece of text to look for in the log; a null pointer means that the log must hold the
        // opened line and nothing more, not even a warning.
        const char* logged;
    } cases[] = {
        {"world-writable", pem, 0666, false, signature, transport::kVerifyAnchorRefused, "chmod go-w"},
        {"group-writable", pem, 0664, false, signature, transport::kVerifyAnchorRefused, "chmod go-w"},
        {"expired", expired, 0644, false, signedByOld, transport::kVerifyAnchorRefused,
         "证书已于2002-01-01过期"},
        {"expired, allowed by the setting", expired, 0644, true, signedByOld, 0, "警告: 证书文件"},
        {"keyUsage without digitalSignature", notForSigning, 0644, false, signature,
         transport::kVerifyAnchorRefused, "digitalSignature"},
        {"not a certificate", "not a certificate", 0644, false, signature, transport::kVerifyAnchorRefused,
         "没有X.509证书"},
        {"readable by all, written by its owner", pem, 0644, false, signature, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.ClearExpLog();
        home.Write("port.cer", c.cert);
        // Set for each case after the file is written, as the mode would otherwise be that of the
        // case before or depend on the umask.
        ASSERT_EQ(::chmod(home.File("port.cer").c_str(), c.mode), 0);
        std::string ini = kIni;
        // The 10 is the length of "[ENT201]" and its line end, so the setting goes in as the first
        // line of that section.
        if (c.allowExpired) ini.insert(ini.find("[ENT201]\r\n") + 10, "AllowExpiredCertificate=1\r\n");
        home.Write("hvt/config/zez2a.ini", ini);
        ProbedLibrary lib(mq);
        transport::Transport t(lib, Options());
        EXPECT_EQ(t.ExpVerifySign(c.sig, data), c.result);
        // A refusal has to come before the signature check: the length still at -1 shows that the
        // certificate was not handed to the library.
        if (c.result != 0) EXPECT_EQ(lib.certificateLength, -1) << "HVVerifySign is not called";
        if (c.logged)
            EXPECT_NE(home.ExpLog().find(c.logged), std::string::npos) << home.ExpLog();
        else
            EXPECT_EQ(home.ExpLog(), ExpLogHome::Lines({kOpened}));
    }
}

TEST(TrustAnchor, ACertificateNearItsEndIsWarnedAboutAndOneNotYetValidRefused) {
    testing_support::TempHome home;
    transport::CardFiles files = transport::CardFiles::InDirectory(home.Path());
    // The fixed clock gives the start of a validity of 100 days, and the times judged below are
    // counted from it.
    platform::FixedClock made(1700000000);
    std::string error, cert;
    ASSERT_EQ(transport::CreateSoftwareCard(files, testing_support::kTestPin, "cn", made, 100, error,
                                            testing_support::kTestKeyIterations),
              0)
        << error;
    platform::ReadWholeFile(files.certFile, cert);
    const std::time_t day = 86400;
    transport::AnchorVerdict fresh = transport::JudgeTrustAnchor(cert, made.Now() + day, false);
    EXPECT_EQ(fresh.result, transport::kAnchorOk);
    EXPECT_FALSE(fresh.expiresSoon);
    EXPECT_EQ(fresh.notAfter, made.Now() + 100 * day);
    // With 99 days left there was no warning; with 20 left there is one. The verdict stays
    // kAnchorOk, so a near end warns without stopping the receipts.
    transport::AnchorVerdict soon = transport::JudgeTrustAnchor(cert, made.Now() + 80 * day, false);
    EXPECT_EQ(soon.result, transport::kAnchorOk);
    EXPECT_TRUE(soon.expiresSoon);
    EXPECT_NE(soon.why.find("将于"), std::string::npos);
    // One day before the start and one day past the end, both with expired certificates not
    // allowed. The two have results of their own.
    EXPECT_EQ(transport::JudgeTrustAnchor(cert, made.Now() - day, false).result,
              transport::kAnchorNotYetValid);
    EXPECT_EQ(transport::JudgeTrustAnchor(cert, made.Now() + 101 * day, false).result,
              transport::kAnchorExpired);
}

}  // namespace
