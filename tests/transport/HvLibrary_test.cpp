/*
 * Drives HvLibrary through its handles: a factory yields a transport-data handle for queues and a
 * secure handle for signature checks. The transport handle needs a configuration file first, then
 * a send or receive profile from it, and only then can data move; the secure handle needs its
 * password before it verifies. The queue tests run over an in-memory queue manager, the loading
 * test points the library at files that are no MQ library, and the certificate test works with no
 * MQ at all.
 */
#include "transport/HvLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "CardHome.h"
#include "platform/Environment.h"
#include "support/FakeMq.h"
#include "support/PosixOnly.h"
#include "support/TempHome.h"

namespace {

using testing_support::TempHome;

class HvLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mq = fake.EntryPoints();
        fakemq::Current().qmgrs["QM"].queues["Q"];
        // LONG names a queue of 49 characters, one more than the 48 an MQ queue name can hold.
        // RECV has blanks around the equals sign and a quoted value, which must still be read as
        // plain QM.
        home.Write("zez2a.ini", "[SEND]\nqmgrName=QM\nqName=Q\n[LONG]\nqmgrName=QM\nqName=" +
                                    std::string(49, 'Q') + "\n[RECV]\nqmgrName = \"QM\"\nqName=Q\n");
    }
    TempHome home;
    fakemq::FakeMq fake;
    mqcontrol::MqEntryPoints mq;
};

TEST_F(HvLibraryTest, OperationsRefuseWhatTheyCannotTake) {
    transport::HvLibrary lib(mq);
    transport::HvHandle factory = lib.HVGetDynamicLoadHVFactory("Exp_Ent", "");
    transport::HvHandle td = lib.HVGetTransData(factory);
    transport::HvHandle secure = lib.HVGetSecure(factory);
    ASSERT_NE(td, transport::kNoHandle);
    std::string buffer;
    std::size_t length = 100;
    EXPECT_EQ(lib.HVGetDynamicLoadHVFactory("Other", ""), transport::kNoHandle);
    EXPECT_EQ(lib.HVGetLastErrorMessage(), "no transport factory named [Other], only [Exp_Ent]");
    // The two refusals show the order the handle needs: without a configuration file no profile
    // can be chosen, and without a profile nothing can be sent.
    EXPECT_EQ(lib.HVSetSendTransInfoByFile(td, "SEND"), transport::kHvNoConfigSet);
    EXPECT_EQ(lib.HVSendData(td, "m"), transport::kHvNoProfileSet);
    ASSERT_EQ(lib.HVSetTransConfigFile(td, home.File("zez2a.ini")), 0);
    EXPECT_EQ(lib.HVSetSendTransInfoByFile(td, "LONG"), transport::kHvProfileIncomplete);
    EXPECT_EQ(lib.HVSetSendTransInfoByFile(td, "send"), 0);  // sections compare without case
    EXPECT_EQ(lib.HVSetReceiveTransInfoByFile(td, "RECV"), 0);
    // The profile is in place here, so the refusal comes from the last argument, 0; the receive
    // test below passes 1 and succeeds.
    EXPECT_EQ(lib.HVReceiveData(td, buffer, length, 0), transport::kHvBadArgument);
    EXPECT_EQ(lib.HVSetOptionValue(secure, "colour", "blue"), transport::kHvUnknownOption);
    // The three checks fail in turn: first the missing password, then text that is not base64,
    // then the empty certificate. "c2ln" is valid base64 (the bytes "sig"), so it gets past the
    // second check and reaches the third.
    EXPECT_EQ(lib.HVVerifySign(secure, "data", "c2ln", {}), transport::kHvNoPassword);
    EXPECT_EQ(lib.HVSetOptionValue(secure, "password", "abcd"), 0);
    EXPECT_EQ(lib.HVVerifySign(secure, "data", "not base64!", {}), transport::kHvBadSignatureText);
    EXPECT_EQ(lib.HVVerifySign(secure, "data", "c2ln", {}), transport::kHvBadCertificate);

    // a new configuration file forgets the profiles chosen from the old one
    ASSERT_EQ(lib.HVSetTransConfigFile(td, home.File("zez2a.ini")), 0);
    EXPECT_EQ(lib.HVSendData(td, "m"), transport::kHvNoProfileSet);

    // Freeing resets the caller's variable to kNoHandle, so a copy of the old value is kept to
    // show that the library itself no longer knows the handle.
    transport::HvHandle stale = td;
    EXPECT_EQ(lib.HVFreeTransData(&td), 0);
    EXPECT_EQ(td, transport::kNoHandle);
    EXPECT_EQ(lib.HVFreeTransData(&stale), transport::kHvBadHandle);
    EXPECT_EQ(lib.HVSendData(stale, "m"), transport::kHvBadHandle);
    EXPECT_EQ(lib.HVFreeSecure(&secure), 0);
    EXPECT_EQ(lib.HVFreeDynamicLoadHVFactory(&factory), 0);
    EXPECT_EQ(lib.HVFreeDynamicLoadHVFactory(&factory), transport::kHvBadHandle);
    EXPECT_TRUE(fakemq::Current().connections.empty());
}

TEST_F(HvLibraryTest, ReceiveReportsTheMessageLength) {
    transport::HvLibrary lib(mq);
    transport::HvHandle td = lib.HVGetTransData(lib.HVGetDynamicLoadHVFactory("Exp_Ent", ""));
    ASSERT_EQ(lib.HVSetTransConfigFile(td, home.File("zez2a.ini")), 0);
    ASSERT_EQ(lib.HVSetReceiveTransInfoByFile(td, "RECV"), 0);
    fakemq::Current().qmgrs["QM"].queues["Q"].push_back("12345");
    std::string buffer;
    // length goes in as the room offered, 4 << 20 = 4194304 bytes, and comes back as the size of
    // the message, 5.
    std::size_t length = 4 << 20;
    EXPECT_EQ(lib.HVReceiveData(td, buffer, length, 1), 0);
    EXPECT_EQ(buffer, "12345");
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(lib.HVReceiveData(td, buffer, length, 1), transport::kHvNoMessage);
}

TEST_F(HvLibraryTest, AnMqLibraryThatCannotBeLoadedFailsTheSendWithItsReason) {
    POSIX_ONLY("dlopen's reasons (libc.so.6)");
    struct Case {
        std::string library, reason;
    } cases[] = {
        {home.File("absent/libmq.so"), "cannot load the MQ library: " + home.File("absent/libmq.so")},
        {"libc.so.6", "cannot load the MQ library: libc.so.6: missing entry points: MQCONN"},
    };
    for (const auto& c : cases) {
        // A fresh MqLibrary for each case, so the outcome of one load cannot carry over to the
        // next. The configuration and the profile are accepted without MQ; the failure shows at
        // the send.
        mqcontrol::MqLibrary mqLibrary;
        ASSERT_EQ(platform::SetEnv("STATION_MQ_LIBRARY", c.library), 0);
        transport::HvLibrary lib(mqLibrary);
        transport::HvHandle td = lib.HVGetTransData(lib.HVGetDynamicLoadHVFactory("Exp_Ent", ""));
        ASSERT_EQ(lib.HVSetTransConfigFile(td, home.File("zez2a.ini")), 0);
        ASSERT_EQ(lib.HVSetSendTransInfoByFile(td, "SEND"), 0);
        EXPECT_EQ(lib.HVSendData(td, "m"), transport::kHvMqUnavailable);
        // rfind from position 0 tests for a prefix, since the loader's own words may follow the
        // expected reason.
        EXPECT_EQ(lib.HVGetLastErrorMessage().rfind(c.reason, 0), 0u) << lib.HVGetLastErrorMessage();
        platform::UnsetEnv("STATION_MQ_LIBRARY");
    }
}

}  // namespace

namespace {

// The secure object keeps the key of the certificate it last parsed: a signature checks against the
// certificate given with it, also when another one comes between, and a refused one stays refused.
TEST(HvLibrarySecure, EachCheckUsesTheCertificateGivenWithIt) {
    TempHome home;
    transport::CardFiles station = testing_support::MakeCard(home, "station");
    transport::CardFiles other = testing_support::MakeCard(home, "other");
    std::string stationCert, otherCert;
    platform::ReadWholeFile(station.certFile, stationCert);
    platform::ReadWholeFile(other.certFile, otherCert);
    // The record points into the string instead of copying it, so the string must outlive the
    // call; the temporary made from "no certificate" lives until the end of its statement.
    auto record = [](const std::string& cert) {
        return transport::HvCertificate{reinterpret_cast<const unsigned char*>(cert.data()),
                                        static_cast<std::int32_t>(cert.size()), 0};
    };
    mqcontrol::MqEntryPoints noMq;
    transport::HvLibrary lib(noMq);
    transport::HvHandle secure = lib.HVGetSecure(lib.HVGetDynamicLoadHVFactory("Exp_Ent", ""));
    ASSERT_EQ(lib.HVSetOptionValue(secure, "password", "abcd"), 0);
    std::string signature = testing_support::SignWithCard(station, "receipt");
    // The second round matters: its first check follows a refused certificate, so a key or a
    // refusal kept from the previous call would give a wrong answer here.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(lib.HVVerifySign(secure, "receipt", signature, record(stationCert)), transport::kHvOk);
        EXPECT_EQ(lib.HVVerifySign(secure, "receipt", signature, record(otherCert)),
                  transport::kHvSignatureMismatch);
        EXPECT_EQ(lib.HVVerifySign(secure, "receipt", signature, record("no certificate")),
                  transport::kHvBadCertificate);
    }
    EXPECT_EQ(lib.HVVerifySign(secure, "other bytes", signature, record(stationCert)),
              transport::kHvSignatureMismatch);
}

}  // namespace
